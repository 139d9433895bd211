/*
 * Answers the shell's window, monitor and cursor queries from GTK and GDK, and toggles maximising
 * and the web inspector. Each window method resolves a label through the host to the GtkWindow
 * behind its native handle. A missing window yields an empty result or false. In monitor_info and
 * window, GDK rectangles are multiplied by the scale factor of their widget or monitor before they
 * are returned.
 */
#include <cstring>

#include "shell/gtk/platform_gtk.h"

namespace kestrava::gtk {
namespace {

// Scales geometry and work area: a 1920x1080 monitor at scale 2 gives 3840x2160. The name is the
// model, empty when GDK has none.
shell::MonitorInfo monitor_info(GdkMonitor* monitor) {
  shell::MonitorInfo info;
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  info.geometry = {geometry.x * scale, geometry.y * scale, geometry.width * scale, geometry.height * scale};
  info.work_area = {work.x * scale, work.y * scale, work.width * scale, work.height * scale};
  info.scale_factor = scale;
  const char* model = gdk_monitor_get_model(monitor);
  info.name = model != nullptr ? model : "";
  return info;
}

// Dark when the application prefers a dark theme or the theme name contains "dark" or "Dark", e.g.
// Adwaita-dark; no value only without GTK settings.
std::optional<std::string> desktop_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return std::nullopt;
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
  const bool dark = prefer_dark || (theme != nullptr && g_strrstr(theme, "dark") != nullptr) ||
                    (theme != nullptr && g_strrstr(theme, "Dark") != nullptr);
  g_free(theme);
  return std::string(dark ? "dark" : "light");
}

// Finds the view only when it is the window's direct child; anything else gives nullptr.
WebKitWebView* view_of(GtkWindow* window) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  return child != nullptr && WEBKIT_IS_WEB_VIEW(child) ? WEBKIT_WEB_VIEW(child) : nullptr;
}

}  // namespace

GtkWindow* GtkWindowHost::gtk_window(std::string_view label) const {
  shell::Window* window = host_.window(label);
  return window != nullptr ? GTK_WINDOW(window->native_handle()) : nullptr;
}

// Only the window "main" is reported, and only once the host has it.
std::vector<std::string> GtkWindowHost::labels() const {
  if (host_.window("main") == nullptr) return {};
  return {"main"};
}

std::optional<shell::WindowInfo> GtkWindowHost::window(std::string_view label) const {
  GtkWindow* window = gtk_window(label);
  if (window == nullptr) return std::nullopt;
  shell::WindowInfo info;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  info.scale_factor = scale;
  if (const char* title = gtk_window_get_title(window)) info.title = title;
  // The GdkWindow is null until the window is realised; then x and y stay 0, the state has no
  // flags and outer falls back to inner.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  int width = gtk_widget_get_allocated_width(GTK_WIDGET(window));
  int height = gtk_widget_get_allocated_height(GTK_WIDGET(window));
  int x = 0, y = 0;
  GdkWindowState state = static_cast<GdkWindowState>(0);
  if (surface != nullptr) {
    // inner is the client area at its origin, outer the frame extents including decorations, both
    // scaled.
    gdk_window_get_origin(surface, &x, &y);
    GdkRectangle frame;
    gdk_window_get_frame_extents(surface, &frame);
    info.outer = {frame.x * scale, frame.y * scale, frame.width * scale, frame.height * scale};
    state = gdk_window_get_state(surface);
  }
  info.inner = {x * scale, y * scale, width * scale, height * scale};
  if (surface == nullptr) info.outer = info.inner;
  info.maximized = gtk_window_is_maximized(window);
  info.minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  info.fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  info.always_on_top = (state & GDK_WINDOW_STATE_ABOVE) != 0;
  info.focused = gtk_window_is_active(window);
  info.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  info.decorated = gtk_window_get_decorated(window);
  info.resizable = gtk_window_get_resizable(window);
  // There is no separate flag: maximizable is taken as resizable.
  info.maximizable = info.resizable;
  info.closable = gtk_window_get_deletable(window);
  info.enabled = gtk_widget_get_sensitive(GTK_WIDGET(window));
  info.theme = desktop_theme();
  if (WebKitWebView* view = view_of(window)) {
    GtkAllocation area;
    gtk_widget_get_allocation(GTK_WIDGET(view), &area);
    // The view's allocation, relative to the window, scaled like the rest.
    info.webview = {area.x * scale, area.y * scale, area.width * scale, area.height * scale};
  }
  return info;
}

std::vector<shell::MonitorInfo> GtkWindowHost::monitors() const {
  std::vector<shell::MonitorInfo> out;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return out;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
    out.push_back(monitor_info(gdk_display_get_monitor(display, i)));
  return out;
}

std::optional<shell::MonitorInfo> GtkWindowHost::primary_monitor() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
  // When the display names no primary monitor, the first one stands in; no monitors gives no
  // value.
  if (monitor == nullptr && display != nullptr && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  return monitor_info(monitor);
}

std::optional<shell::MonitorInfo> GtkWindowHost::monitor_of(std::string_view label) const {
  GtkWindow* window = gtk_window(label);
  GdkWindow* surface = window != nullptr ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  GdkDisplay* display = gdk_display_get_default();
  if (surface == nullptr || display == nullptr) return std::nullopt;
  // GDK picks the monitor the window overlaps most.
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, surface);
  if (monitor == nullptr) return std::nullopt;
  return monitor_info(monitor);
}

std::optional<shell::MonitorInfo> GtkWindowHost::monitor_at(int x, int y) const {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    auto info = monitor_info(gdk_display_get_monitor(display, i));
    const auto& g = info.geometry;
    // Half-open test against scaled geometry: with monitors at x 0 and 1920, each 1920 wide, x =
    // 1920 falls on the second.
    if (x >= g.x && x < g.x + g.width && y >= g.y && y < g.y + g.height) return info;
  }
  return std::nullopt;
}

std::pair<int, int> GtkWindowHost::cursor_position() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  // No display, seat or pointer gives {0, 0}, which looks like a real top-left position.
  if (pointer == nullptr) return {0, 0};
  int x = 0, y = 0;
  // Passing nullptr for the screen skips it; only x and y are read.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return {x, y};
}

bool GtkWindowHost::toggle_maximize(std::string_view label) {
  GtkWindow* window = gtk_window(label);
  if (window == nullptr) return false;
  if (gtk_window_is_maximized(window))
    gtk_window_unmaximize(window);
  else
    gtk_window_maximize(window);
  return true;
}

bool GtkWindowHost::toggle_devtools(std::string_view label) {
  GtkWindow* window = gtk_window(label);
  WebKitWebView* view = window != nullptr ? view_of(window) : nullptr;
  if (view == nullptr) return false;
  // With developer extras off, the inspector is not opened and the call reports false.
  if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view))) return false;
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  // Counts the inspector as open when docked or when it has its own view, and closes it; otherwise
  // shows it.
  if (webkit_web_inspector_is_attached(inspector) || webkit_web_inspector_get_web_view(inspector) != nullptr)
    webkit_web_inspector_close(inspector);
  else
    webkit_web_inspector_show(inspector);
  return true;
}

}  // namespace kestrava::gtk
