#pragma once
// The event facility ("plugin:event|..."): the page's listen, unlisten, emit and emit_to. Its page
// script keeps the page's handlers that the hub's scripts call.
#include <memory>

#include "shell/facilities/event/event_hub.h"
#include "shell/facility.h"

namespace kestrava::shell::events {

class EventFacility : public Facility {
 public:
  explicit EventFacility(std::shared_ptr<EventHub> hub) : hub_(std::move(hub)) {}

  std::string_view name() const override { return "event"; }
  std::string page_script() const override;
  void handle(FacilityCall call) override;

 private:
  std::shared_ptr<EventHub> hub_;
};

}  // namespace kestrava::shell::events
