#pragma once
// How the application ends: the page's exit and restart, an update's restart and the window's
// close all take one path. The shell installs the handler that ends its event loop; after the
// loop has ended and every facility's on_exit has run (state written, databases closed, the
// single-instance lock released), the shell calls finish(), which starts the replacement process
// when a restart was asked for.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrava::shell::lifecycle {

// Called once at start: the launch arguments and the installed executable (read now, so a
// restart after an update starts the new file at the same place).
void remember_launch(int argc, char** argv);
std::filesystem::path executable_path();

// The shell's way of ending its event loop with an exit code (main thread).
void set_exit_handler(std::function<void(int code)> handler);

// Ask the application to end (any thread; the handler runs on whatever thread calls this, so
// the shell's handler marshals onto the main thread itself).
void request_exit(int code);
void request_restart();
bool restart_requested();
std::optional<int> requested_exit_code();

// After the loop and the facilities' on_exit: starts the replacement process when a restart was
// requested. Answers the error text when it could not be started.
std::optional<std::string> finish();

// Starts `executable` with `arguments` (argv[0] included) detached from this process.
std::optional<std::string> start_process(const std::filesystem::path& executable,
                                         const std::vector<std::string>& arguments);

}  // namespace kestrava::shell::lifecycle
