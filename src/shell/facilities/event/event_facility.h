#pragma once
// The event facility ("plugin:event|listen", "unlisten", "emit", "emit_to"). The page keeps its
// handlers in the bridge's listen(); events reach them through the host, whoever sends them (the
// core's drag-and-drop and update progress, or the page's own emit).
#include <atomic>
#include <string_view>

#include "shell/facility.h"
#include "shell/host.h"

namespace kestrava::shell::events {

// Letters, digits, "-", "/", ":" and "_" only.
bool valid_event_name(std::string_view name);

class EventFacility : public Facility {
 public:
  explicit EventFacility(Host& host) : host_(host) {}

  std::string_view name() const override { return "event"; }
  void handle(FacilityCall call) override;

 private:
  Host& host_;
  std::atomic<std::uint32_t> next_id_{1};
};

}  // namespace kestrava::shell::events
