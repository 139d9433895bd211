#pragma once
// The application-information facility ("plugin:app|name", "version", ...).
#include "shell/facility.h"

namespace kestrava::shell::app {

class AppFacility : public Facility {
 public:
  std::string_view name() const override { return "app"; }
  void handle(FacilityCall call) override;
};

}  // namespace kestrava::shell::app
