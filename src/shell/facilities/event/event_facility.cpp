#include "shell/facilities/event/event_facility.h"

#include "shell/facilities/facility_args.h"

namespace kestrava::shell::events {
namespace {

// The page's side of the hub: handler numbers to functions. Frozen, so page code cannot swap
// the dispatcher that the core's scripts call.
constexpr const char* kPageScript = R"JS((function () {
  if (window.__KESTRAVA_EVENTS__) return;
  var handlers = new Map();
  var next = 1;
  Object.defineProperty(window, '__KESTRAVA_EVENTS__', {
    value: Object.freeze({
      register: function (fn) { var id = next++; handlers.set(id, fn); return id; },
      unregister: function (id) { handlers.delete(id); },
      dispatch: function (id, message) {
        var fn = handlers.get(id);
        if (!fn) return;
        try { fn(message); } catch (e) { console.error('[Kestrava] event listener failed:', e); }
      }
    }),
    writable: false,
    configurable: false
  });
})();)JS";

// A target is a window label, or {kind, label}; "Any" (or none) means every target.
std::expected<std::string, std::string> read_target(const FacilityArgs& in, const Json& value) {
  if (value.is_null()) return std::string();
  if (value.is_string()) return value.get<std::string>();
  if (value.is_object()) {
    auto kind = value.find("kind");
    if (kind != value.end() && kind->is_string() && kind->get<std::string>() == "Any")
      return std::string();
    auto label = value.find("label");
    if (label != value.end() && label->is_string()) return label->get<std::string>();
  }
  return std::unexpected(in.invalid("target", "expected a window label"));
}

}  // namespace

std::string EventFacility::page_script() const { return kPageScript; }

void EventFacility::handle(FacilityCall call) {
  FacilityArgs in("plugin:event|" + call.command, call.args);
  auto event = in.text("event");
  if (!event) return call.reply(fail(event.error()));
  if (!valid_event_name(*event))
    return call.reply(fail("invalid event name " + *event +
                           ": use letters, digits, \"-\", \"/\", \":\" and \"_\""));

  if (call.command == "listen") {
    auto target = read_target(in, in.value("target"));
    if (!target) return call.reply(fail(target.error()));
    auto handler = in.u64("handler");
    if (!handler) return call.reply(fail(handler.error()));
    auto id = hub_->listen(*event, *target, static_cast<std::uint32_t>(*handler), call.window_label);
    return call.reply(Json(id));
  }
  if (call.command == "unlisten") {
    auto id = in.u64("eventId");
    if (!id) return call.reply(fail(id.error()));
    hub_->unlisten(*event, static_cast<std::uint32_t>(*id));  // a second unlisten is harmless
    return call.reply(Json(nullptr));
  }
  if (call.command == "emit") {
    hub_->emit(*event, in.value("payload"));
    return call.reply(Json(nullptr));
  }
  if (call.command == "emit_to") {
    auto target = read_target(in, in.value("target"));
    if (!target) return call.reply(fail(target.error()));
    if (target->empty())
      hub_->emit(*event, in.value("payload"));
    else
      hub_->emit_to(*target, *event, in.value("payload"));
    return call.reply(Json(nullptr));
  }
  call.reply(fail("Command plugin:event|" + call.command + " not found"));
}

}  // namespace kestrava::shell::events
