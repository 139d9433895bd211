#pragma once
// What the page may learn about its windows and monitors, implemented per platform
// (src/shell/gtk/window_host_gtk.cpp). Called on the main thread. Positions and sizes are in
// physical pixels.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::shell {

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct MonitorInfo {
  std::string name;
  PixelRect geometry;
  PixelRect work_area;
  double scale_factor = 1.0;
};

struct WindowInfo {
  std::string title;
  PixelRect inner;  // the client area, on the screen
  PixelRect outer;  // with the frame
  double scale_factor = 1.0;
  bool maximized = false, minimized = false, fullscreen = false, focused = false, visible = true,
       decorated = true, resizable = true, maximizable = true, minimizable = true, closable = true,
       enabled = true, always_on_top = false;
  std::optional<std::string> theme;  // "light" or "dark" when the desktop says
  PixelRect webview;                 // the browser view, relative to the client area
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual std::vector<std::string> labels() const = 0;
  virtual std::optional<WindowInfo> window(std::string_view label) const = 0;
  virtual std::vector<MonitorInfo> monitors() const = 0;
  virtual std::optional<MonitorInfo> primary_monitor() const = 0;
  virtual std::optional<MonitorInfo> monitor_of(std::string_view label) const = 0;
  virtual std::optional<MonitorInfo> monitor_at(int x, int y) const = 0;
  virtual std::pair<int, int> cursor_position() const = 0;
  // False when there is no such window.
  virtual bool toggle_maximize(std::string_view label) = 0;
  // False when the developer tools are not available in this build.
  virtual bool toggle_devtools(std::string_view label) = 0;
};

}  // namespace kestrava::shell
