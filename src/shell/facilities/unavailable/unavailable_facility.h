#pragma once
// Facilities the permission set allows but Kestrava has no use for (menus, tray icons, image
// handles): every call answers one clear text instead of doing anything.
#include <string>

#include "shell/facility.h"

namespace kestrava::shell::unavailable {

class UnavailableFacility : public Facility {
 public:
  // `what` completes "Kestrava has no …": "menus", "tray icon", "image handles".
  UnavailableFacility(std::string name, std::string what)
      : name_(std::move(name)), what_(std::move(what)) {}

  std::string_view name() const override { return name_; }
  void handle(FacilityCall call) override {
    call.reply(fail("Kestrava has no " + what_ + ": plugin:" + name_ + "|" + call.command +
                    " is not available"));
  }

 private:
  std::string name_;
  std::string what_;
};

}  // namespace kestrava::shell::unavailable
