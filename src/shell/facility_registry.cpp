/*
 * Keeps facilities in registration order and routes "plugin:FACILITY|COMMAND" calls. route asks
 * the permission check, splits the name at the first "|", looks the facility up by name and hands
 * it a FacilityCall whose reply answers only once. page_scripts, window_created and exit walk the
 * facilities in that same order.
 */
#include "shell/facility_registry.h"

#include <atomic>
#include <memory>

#include "main/guarded_call.h"

namespace kestrava::shell {

namespace {
constexpr std::string_view kPluginPrefix = "plugin:";
}

void FacilityRegistry::add(std::unique_ptr<Facility> facility) {
  if (facility) facilities_.push_back(std::move(facility));
}

Facility* FacilityRegistry::find(std::string_view name) const {
  // A linear search; when two facilities share a name, the first one added wins.
  for (const auto& facility : facilities_)
    if (facility->name() == name) return facility.get();
  return nullptr;
}

std::vector<std::string> FacilityRegistry::page_scripts() const {
  std::vector<std::string> scripts;
  for (const auto& facility : facilities_) {
    auto script = facility->page_script();
    if (!script.empty()) scripts.push_back(std::move(script));
  }
  return scripts;
}

bool FacilityRegistry::route(std::string_view name, Json args, std::string_view window_label,
                             Reply reply) const {
  if (!name.starts_with(kPluginPrefix)) return false;
  // The check runs on the whole name, and a refusal and an unknown facility both get the same
  // refusal text.
  auto verdict = check_(name, window_label);
  auto rest = name.substr(kPluginPrefix.size());
  auto bar = rest.find('|');
  // A name with no "|", such as "plugin:fs", finds no facility and is refused.
  Facility* facility = bar == std::string_view::npos ? nullptr : find(rest.substr(0, bar));
  if (!verdict.allowed || facility == nullptr) {
    reply(fail(permissions::refusal_text(name)));
    return true;
  }
  // A facility that throws on the main thread answers with the text of it, unless it had answered
  // already, instead of ending the application.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  // The shared flag lets only the first reply through, so a failure caught after the facility has
  // already answered is dropped.
  Reply once = [answered, reply = std::move(reply)](CommandResult result) {
    if (!answered->exchange(true)) reply(std::move(result));
  };
  try {
    facility->handle(FacilityCall{std::string(rest.substr(bar + 1)), std::move(args),
                                  std::string(window_label), std::move(verdict.scope), once});
  } catch (...) {
    once(fail(failure_text(name)));
  }
  return true;
}

void FacilityRegistry::window_created(Window& window) const {
  for (const auto& facility : facilities_) facility->on_window_created(window);
}

void FacilityRegistry::exit() const {
  for (const auto& facility : facilities_) facility->on_exit();
}

}  // namespace kestrava::shell
