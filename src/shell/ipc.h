#pragma once
// The page side of IPC and its routing in the core. The bridge script, injected into the app
// scheme's top frame only, defines
//   window.__KESTRAVA_IPC__.invoke(cmd, args) -> Promise (resolves with the JSON result, rejects
//                                                with the error text)
//   window.__KESTRAVA_IPC__.listen(event, handler) -> Promise of an unlisten function; the
//                                                handler gets {event, payload}
//   window.__KESTRAVA_GEMINI_BASE__              the Gemini API base the page calls
// Each call is posted to the core as one JSON text {key, cmd, args}; the per-run key is known
// only to the bridge, so a frame without it gets no IPC.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "main/command_result.h"
#include "main/commands.h"
#include "main/task_runtime.h"
#include "shell/facility_registry.h"
#include "shell/host.h"

namespace kestrava::shell {

inline constexpr std::string_view kIpcHandlerName = "kestrava";
// Told once per page load when the document has been parsed (DOMContentLoaded).
inline constexpr std::string_view kReadyHandlerName = "kestrava-ready";
inline constexpr std::string_view kIpcRefused = "IPC is not available to this page";

// 32 random hex digits.
std::string random_ipc_key();

std::string bridge_script(std::string_view key, std::string_view gemini_base);

// The script that delivers one event to the page's listeners.
std::string event_script(std::string_view event, const Json& payload);

struct IpcMessage {
  std::string cmd;
  Json args;  // an object, unless the page sent something else (absent or null: an empty object)
};

// Nothing when the text is not a message of this run's bridge (bad JSON, wrong key, no cmd). A
// lone UTF-16 surrogate escape in a text is read as U+FFFD.
std::optional<IpcMessage> parse_ipc_message(std::string_view text, std::string_view key);

// {"ok": RESULT} or {"error": "TEXT"}, as the bridge unpacks it. Takes the result over, so that a
// large one is not held twice.
std::string reply_text(CommandResult result);

// Sends each call to its facility (names beginning "plugin:") or to the own-command dispatcher,
// and brings every reply back to the main thread.
class IpcRouter {
 public:
  IpcRouter(const FacilityRegistry& facilities, CommandContext commands, TaskRuntime& runtime,
            Host& host, std::string window_label = "main");

  // Main thread. `reply` runs exactly once, on the main thread, never before route() returns
  // control to the event loop when the answer comes from a worker.
  void route(std::string cmd, Json args, Reply reply);

  // Sees the name of every call as it arrives (measurements).
  void set_observer(std::function<void(std::string_view cmd)> observer) { observer_ = std::move(observer); }

 private:
  std::function<void(std::string_view)> observer_;
  const FacilityRegistry& facilities_;
  CommandContext commands_;
  TaskRuntime& runtime_;
  Host& host_;
  std::string window_label_;
};

}  // namespace kestrava::shell
