#include "shell/facilities/event/event_facility.h"

#include "shell/facilities/facility_args.h"

namespace kestrava::shell::events {
namespace {

// A target is a window label, or {kind, label}; "Any" (or none) means every window.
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

// The payload moved out of the arguments (absent reads as null): a copy of a deeply nested value
// would recurse once per level.
Json take_payload(Json& args) {
  if (!args.is_object()) return nullptr;
  auto it = args.find("payload");
  return it == args.end() ? Json(nullptr) : std::move(*it);
}

}  // namespace

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void EventFacility::handle(FacilityCall call) {
  FacilityArgs in("plugin:event|" + call.command, call.args);
  auto event = in.text("event");
  if (!event) return call.reply(fail(event.error()));
  if (!valid_event_name(*event))
    return call.reply(fail("invalid event name " + *event +
                           ": use letters, digits, \"-\", \"/\", \":\" and \"_\""));

  if (call.command == "listen") {
    // The handler itself lives in the page; the number only pairs listen with unlisten.
    return call.reply(Json(next_id_++));
  }
  if (call.command == "unlisten") return call.reply(Json(nullptr));
  if (call.command == "emit") {
    host_.emit(*event, take_payload(call.args));
    return call.reply(Json(nullptr));
  }
  if (call.command == "emit_to") {
    auto target = read_target(in, in.value("target"));
    if (!target) return call.reply(fail(target.error()));
    // The one window's page is every target there is.
    if (target->empty() || host_.window(*target) != nullptr) host_.emit(*event, take_payload(call.args));
    return call.reply(Json(nullptr));
  }
  call.reply(fail("Command plugin:event|" + call.command + " not found"));
}

}  // namespace kestrava::shell::events
