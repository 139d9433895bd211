#pragma once
// The process facility ("plugin:process|exit", "restart"): both end the application through the
// shell's orderly exit path (state written, databases closed, the single-instance lock
// released); restart then starts the installed executable again.
#include "shell/facility.h"
#include "shell/host.h"

namespace kestrava::shell::process {

class ProcessFacility : public Facility {
 public:
  explicit ProcessFacility(Host& host) : host_(host) {}
  std::string_view name() const override { return "process"; }
  void handle(FacilityCall call) override;

 private:
  Host& host_;
};

}  // namespace kestrava::shell::process
