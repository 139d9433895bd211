#pragma once
// What the platform shell offers the facilities and the IPC router: the main thread, the
// windows, events to the page and the exit path. src/shell/gtk/ implements it on Linux; tests
// use small fakes.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "main/command_result.h"
#include "main/data_dirs.h"
#include "main/endpoints.h"

namespace kestrava::shell {

// Geometry and flags of a window, in logical pixels. x/y are absent until the window has a
// position of its own (first start: centred).
struct WindowState {
  int width = 0;
  int height = 0;
  bool has_position = false;
  int x = 0;
  int y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string_view label() const = 0;
  // Raises the window and asks for the input focus (also from minimised).
  virtual void focus() = 0;
  // Current state; width/height/x/y are the normal (not maximised, not full-screen) geometry.
  virtual WindowState state() const = 0;
  virtual void apply(const WindowState& state) = 0;
  // Called (main thread) whenever size, position or a flag changes.
  virtual void on_state_changed(std::function<void()> listener) = 0;
  // The platform window (GtkWindow* on Linux), e.g. as the parent of native dialogs.
  virtual void* native_handle() = 0;
};

class Host {
 public:
  virtual ~Host() = default;
  // Runs `task` on the main thread (at once when already there, else from the event loop).
  virtual void post(std::function<void()> task) = 0;
  // Runs `task` on the main thread once `delay` has passed.
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // The window with this label; nullptr before it is created or when there is none.
  virtual Window* window(std::string_view label) = 0;
  // Delivers an event to the page's listen() handlers of that name (main thread or not).
  virtual void emit(std::string_view event, Json payload) = 0;
  // Ends the application through the orderly exit path (facilities' on_exit, then the process
  // exits with `code`).
  virtual void exit(int code) = 0;
  // Like exit(0), then starts the executable again with the same arguments.
  virtual void restart() = 0;
  virtual const Endpoints& endpoints() const = 0;
  virtual const DataDirs& dirs() const = 0;
};

}  // namespace kestrava::shell
