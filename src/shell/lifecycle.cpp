/*
 * Keeps the process-wide exit and restart state behind one mutex. remember_launch records argv and
 * the executable, and request_exit keeps the first exit code and calls the installed handler.
 * request_restart sets a flag and then exits with 0. finish runs after the event loop and, only
 * when that flag is set, spawns a new process with the same arguments.
 */
#include "shell/lifecycle.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

extern char** environ;

namespace kestrava::shell::lifecycle {
namespace {

// Every field is read and written only under mutex. The handler is copied out before it runs, so
// it is never called while the lock is held.
struct State {
  std::mutex mutex;
  std::vector<std::string> arguments;
  std::filesystem::path executable;
  std::function<void(int)> handler;
  bool restart = false;
  std::optional<int> exit_code;
};

State& state() {
  static State s;
  return s;
}

std::filesystem::path read_executable() {
  std::error_code error;
  // /proc/self/exe links to the running executable on Linux. Any error gives an empty path, which
  // executable_path and finish try to read again later.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace

void remember_launch(int argc, char** argv) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.arguments.clear();
  for (int i = 0; i < argc; ++i) s.arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  s.executable = read_executable();
}

std::filesystem::path executable_path() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (s.executable.empty()) s.executable = read_executable();
  return s.executable;
}

void set_exit_handler(std::function<void(int)> handler) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.handler = std::move(handler);
}

void request_exit(int code) {
  std::function<void(int)> handler;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Only the first code is kept. After request_exit(0) and then request_exit(1),
    // requested_exit_code stays 0, yet the handler is still called a second time, with 1.
    if (!s.exit_code) s.exit_code = code;
    // The handler runs after the lock is released, so a handler that calls back into these
    // functions does not block on the non-recursive mutex.
    handler = s.handler;
  }
  if (handler) handler(code);
}

void request_restart() {
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The flag is set before request_exit runs the handler, so finish() already sees it once the
    // loop has ended.
    s.restart = true;
  }
  request_exit(0);
}

bool restart_requested() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.restart;
}

std::optional<int> requested_exit_code() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.exit_code;
}

std::optional<std::string> finish() {
  std::vector<std::string> arguments;
  std::filesystem::path executable;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.restart) return std::nullopt;
    arguments = s.arguments;
    executable = s.executable.empty() ? read_executable() : s.executable;
  }
  // With no remembered arguments, the executable path becomes argv[0], so the new process still
  // gets one.
  if (arguments.empty()) arguments.push_back(executable.string());
  return start_process(executable, arguments);
}

std::optional<std::string> start_process(const std::filesystem::path& executable,
                                         const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // posix_spawn wants mutable char pointers but does not write through them. The strings stay
  // alive because arguments is held by reference for the whole call.
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own session, so it outlives this process and its terminal.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, executable.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0)
    return "cannot start " + executable.string() + ": " + std::strerror(rc);
  return std::nullopt;
}

}  // namespace kestrava::shell::lifecycle
