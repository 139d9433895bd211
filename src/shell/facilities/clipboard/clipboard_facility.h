/*
 * Declares the clipboard-manager facility, which holds the shared Clipboard given at construction;
 * a null pointer there makes handle answer every command with a failure.
 */
#pragma once
// The clipboard facility ("plugin:clipboard-manager|read_text", "write_text").
#include <memory>

#include "shell/clipboard.h"
#include "shell/facility.h"

namespace kestrava::shell::clipboard {

class ClipboardFacility : public Facility {
 public:
  explicit ClipboardFacility(std::shared_ptr<Clipboard> clipboard) : clipboard_(std::move(clipboard)) {}

  std::string_view name() const override { return "clipboard-manager"; }
  void handle(FacilityCall call) override;

 private:
  std::shared_ptr<Clipboard> clipboard_;
};

}  // namespace kestrava::shell::clipboard
