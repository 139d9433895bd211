/*
 * Keeps the page's event listeners in a map keyed by listener id, all guarded by one mutex, and
 * turns each matching emit into a script that calls the page's dispatch function with the
 * listener's handler number. listen hands out ids from a counter, unlisten removes a listener only
 * when its event name also matches, and forget_window drops every listener of one window. Nothing
 * is delivered until set_deliver has been called. Scripts are built while the lock is held and are
 * run only after it is released.
 */
#include "shell/facilities/event/event_hub.h"

#include <vector>

namespace kestrava::shell::events {

// An empty name is refused. Each byte is checked on its own, so any byte outside ASCII, such as
// one from a UTF-8 letter, fails.
bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The `&&` guard makes the script do nothing when the page has no event object, for example when
// it was replaced before delivery.
std::string dispatch_script(std::uint32_t handler, std::string_view event, std::uint32_t id,
                            const Json& payload) {
  // The error handler `replace` puts U+FFFD in place of invalid UTF-8 in the payload's strings
  // instead of throwing, and with ensure_ascii set it is written as an escape.
  Json message = {{"event", std::string(event)}, {"id", id}, {"payload", payload}};
  // ASCII-only JSON is also a valid script literal, whatever the payload holds.
  return "window.__KESTRAVA_EVENTS__&&window.__KESTRAVA_EVENTS__.dispatch(" +
         std::to_string(handler) + "," +
         message.dump(-1, ' ', true, Json::error_handler_t::replace) + ")";
}

void EventHub::set_deliver(Deliver deliver) {
  std::lock_guard lock(mutex_);
  deliver_ = std::move(deliver);
}

std::uint32_t EventHub::listen(std::string event, std::string target, std::uint32_t handler,
                               std::string window_label) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = next_id_++;
  listeners_.emplace(id, Listener{std::move(event), std::move(target), handler,
                                  std::move(window_label)});
  return id;
}

bool EventHub::unlisten(std::string_view event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  auto it = listeners_.find(id);
  // An unknown id, or a known id named with another event, leaves the map unchanged and answers
  // false.
  if (it == listeners_.end() || it->second.event != event) return false;
  listeners_.erase(it);
  return true;
}

void EventHub::emit(std::string_view event, const Json& payload) { send(std::nullopt, event, payload); }

void EventHub::emit_to(std::string_view target, std::string_view event, const Json& payload) {
  send(std::string(target), event, payload);
}

void EventHub::send(const std::optional<std::string>& target, std::string_view event,
                    const Json& payload) {
  std::vector<std::pair<std::string, std::string>> scripts;
  Deliver deliver;
  {
    std::lock_guard lock(mutex_);
    // With no deliverer set, the event is dropped before any listener is matched.
    if (!deliver_) return;
    // A copy is taken so the deliverer can be called after the lock is released, even if
    // set_deliver replaces it meanwhile.
    deliver = deliver_;
    // emit passes no target, so every listener of the event matches. With emit_to("main"), a
    // listener whose target is "main" matches and one whose target is "other" is skipped. A
    // listener with an empty target matches only when its own window is "main".
    for (const auto& [id, listener] : listeners_) {
      if (listener.event != event) continue;
      if (target && !listener.target.empty() && listener.target != *target) continue;
      if (target && listener.target.empty() && listener.window_label != *target) continue;
      scripts.emplace_back(listener.window_label,
                           dispatch_script(listener.handler, event, id, payload));
    }
  }
  // Outside the lock: delivering may run page code that listens or unlistens.
  for (const auto& [label, script] : scripts) deliver(label, script);
}

void EventHub::forget_window(std::string_view window_label) {
  std::lock_guard lock(mutex_);
  // Runs when the window's page is replaced, so ids held by its old handlers stop matching
  // anything.
  std::erase_if(listeners_, [&](const auto& entry) { return entry.second.window_label == window_label; });
}

std::size_t EventHub::listener_count() const {
  std::lock_guard lock(mutex_);
  return listeners_.size();
}

}  // namespace kestrava::shell::events
