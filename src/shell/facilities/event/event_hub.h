#pragma once
// Events from the core (and from the page's own emit) to the page's listeners. A listener is a
// handler number the page registered in its event script; the hub keeps which event and target
// each listens for and hands the shell a script that calls the handler.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "main/command_result.h"

namespace kestrava::shell::events {

// Letters, digits, "-", "/", ":" and "_" only (they also name the page's listeners).
bool valid_event_name(std::string_view name);

// The page-side call that runs one listener: window.__KESTRAVA_EVENTS__.dispatch(...).
std::string dispatch_script(std::uint32_t handler, std::string_view event, std::uint32_t id,
                            const Json& payload);

class EventHub {
 public:
  // Runs a script in the page of the window with that label; the shell sets it and marshals the
  // call onto the main thread.
  using Deliver = std::function<void(const std::string& window_label, const std::string& script)>;
  void set_deliver(Deliver deliver);

  // `target` is the label the listener wants events for; empty means every target.
  std::uint32_t listen(std::string event, std::string target, std::uint32_t handler,
                       std::string window_label);
  bool unlisten(std::string_view event, std::uint32_t id);
  // To every listener of the event.
  void emit(std::string_view event, const Json& payload);
  // To the listeners for `target` (and those listening for every target).
  void emit_to(std::string_view target, std::string_view event, const Json& payload);
  // The window's page was replaced: its handlers are gone.
  void forget_window(std::string_view window_label);
  std::size_t listener_count() const;

 private:
  struct Listener {
    std::string event;
    std::string target;
    std::uint32_t handler;
    std::string window_label;
  };
  void send(const std::optional<std::string>& target, std::string_view event, const Json& payload);

  mutable std::mutex mutex_;
  Deliver deliver_;
  std::uint32_t next_id_ = 1;
  std::map<std::uint32_t, Listener> listeners_;
};

}  // namespace kestrava::shell::events
