#pragma once
// The process facility ("plugin:process|exit", "restart"): both end the application through the
// common exit path; restart then starts the installed executable again.
#include "shell/facility.h"

namespace kestrava::shell::process {

class ProcessFacility : public Facility {
 public:
  std::string_view name() const override { return "process"; }
  void handle(FacilityCall call) override;
};

}  // namespace kestrava::shell::process
