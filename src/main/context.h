#pragma once
// The generated context: everything of the configuration that is fixed at build time, the
// embedded front end with its lookup, and the policy the pages run under. Built once at start,
// on a thread of its own, and never changed afterwards.
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "main/asset_table.h"
#include "main/endpoints.h"

namespace kestrava {

inline constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
inline constexpr std::string_view kContextThreadFailure = "unable to create thread with 8MiB stack";
inline constexpr std::string_view kContextBuildFailure =
    "the generated context failed during creation";
inline constexpr std::string_view kRunFailure = "error while running Kestrava";

struct WindowConfig {
  std::string label = "main";
  std::string page = "index.html";
  std::string title = "Kestrava";
  int width = 1280;
  int height = 800;
  int min_width = 960;
  int min_height = 640;
  bool centered = true;
  bool resizable = true;
  bool decorated = true;
};

struct UpdaterConfig {
  std::string endpoint;  // the update manifest
  std::string public_key;
};

struct GeneratedContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowConfig window;
  // The Content-Security-Policy header value of every HTML page, script-src included.
  std::string content_security_policy;
  std::vector<std::string> script_hashes;  // one per injected script, in injection order
  AssetTable assets;
  UpdaterConfig updater;
  std::string asset_protocol_scope = "**";
};

struct ContextInputs {
  // Every script the shell and its facilities inject into each page, in injection order.
  std::vector<std::string> injected_scripts;
  Endpoints endpoints;
};

GeneratedContext generate_context(const ContextInputs& inputs);

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it. The error is
// kContextThreadFailure when the thread cannot be created, kContextBuildFailure (and the reason)
// when `work` throws.
std::expected<GeneratedContext, std::string> build_on_thread(
    std::size_t stack_bytes, std::function<GeneratedContext()> work);

}  // namespace kestrava
