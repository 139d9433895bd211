/*
 * Answers the page's window and webview queries from a shared WindowHost, turning its geometry,
 * monitor and flag records into JSON. Each handle() refuses every command when no host was given.
 * It then answers the commands that need no particular window, resolves the target label (the
 * `label` argument, else the caller) and looks that window up once before matching the per-window
 * commands. A command that matches nothing gets a "not found" failure naming the full command.
 */
#include "shell/facilities/window/window_facility.h"

#include "shell/facilities/facility_args.h"

namespace kestrava::shell::window {
namespace {

// These split one PixelRect into two halves: a rect with x 10, y 20, width 800 and height 600
// gives {"width":800,"height":600} and {"x":10,"y":20}.
Json size_json(const PixelRect& r) { return {{"width", r.width}, {"height", r.height}}; }
Json position_json(const PixelRect& r) { return {{"x", r.x}, {"y", r.y}}; }

// The window a call is about: its `label` argument, else the calling window.
std::string label_of(const FacilityCall& call) {
  // A non-object argument, or a `label` that is not a string, falls back to the caller's label
  // rather than failing.
  if (call.args.is_object()) {
    auto it = call.args.find("label");
    if (it != call.args.end() && it->is_string()) return it->get<std::string>();
  }
  return call.window_label;
}

// An absent monitor becomes JSON null, which is how the page learns there is none.
Json optional_monitor(const std::optional<MonitorInfo>& m) { return m ? monitor_json(*m) : Json(); }

}  // namespace

// workArea repeats the same position and size split for the usable area, beside the full geometry.
Json monitor_json(const MonitorInfo& m) {
  return {{"name", m.name},
          {"size", size_json(m.geometry)},
          {"position", position_json(m.geometry)},
          {"workArea", {{"position", position_json(m.work_area)}, {"size", size_json(m.work_area)}}},
          {"scaleFactor", m.scale_factor}};
}

void WindowFacility::handle(FacilityCall call) {
  // Without a host every command fails here, even the ones that need no window.
  if (!host_) return call.reply(fail("window queries are not available in this build"));
  const auto& c = call.command;
  if (c == "get_all_windows") {
    Json labels = Json::array();
    for (const auto& l : host_->labels()) labels.push_back(l);
    return call.reply(labels);
  }
  if (c == "available_monitors") {
    Json list = Json::array();
    for (const auto& m : host_->monitors()) list.push_back(monitor_json(m));
    return call.reply(list);
  }
  if (c == "primary_monitor") return call.reply(optional_monitor(host_->primary_monitor()));
  if (c == "cursor_position") {
    auto [x, y] = host_->cursor_position();
    return call.reply(Json{{"x", x}, {"y", y}});
  }
  if (c == "monitor_from_point") {
    FacilityArgs in("plugin:window|monitor_from_point", call.args);
    auto x = in.value("x"), y = in.value("y");
    // When both are missing, x is the one reported, because "y" is named only when x is already a
    // number.
    if (!x.is_number() || !y.is_number()) return call.reply(fail(in.missing(x.is_number() ? "y" : "x")));
    // A fraction of a pixel is cut as before; a number beyond a pixel position is refused rather
    // than cast (a cast of 1e300 to int is undefined and gave INT_MIN).
    auto px = net::json_truncated<int>(x), py = net::json_truncated<int>(y);
    // When only y fails, px holds a value, so the message names "y" and describes y's value; when
    // both fail, x is named.
    if (!px || !py) {
      const char* key = px ? "y" : "x";
      return call.reply(fail(in.invalid(key, "invalid value: " + args::describe_value(px ? y : x) +
                                                 ", expected i32")));
    }
    return call.reply(optional_monitor(host_->monitor_at(*px, *py)));
  }

  // The label is resolved only now, because the commands above concern the whole screen or every
  // window.
  const std::string label = label_of(call);
  if (c == "internal_toggle_maximize") {
    // The toggle reports false when no window has that label.
    if (!host_->toggle_maximize(label)) return call.reply(fail("window not found: " + label));
    return call.reply(Json(nullptr));
  }
  if (c == "current_monitor") return call.reply(optional_monitor(host_->monitor_of(label)));
  // One lookup serves every remaining query, and a missing window ends the call before any command
  // name is matched, so an unknown command on an unknown label reports the window and not the
  // command.
  auto info = host_->window(label);
  if (!info) return call.reply(fail("window not found: " + label));
  const WindowInfo& w = *info;
  if (c == "inner_position") return call.reply(position_json(w.inner));
  if (c == "inner_size") return call.reply(size_json(w.inner));
  if (c == "outer_position") return call.reply(position_json(w.outer));
  if (c == "outer_size") return call.reply(size_json(w.outer));
  if (c == "scale_factor") return call.reply(Json(w.scale_factor));
  if (c == "title") return call.reply(Json(w.title));
  // A window with no theme answers null.
  if (c == "theme") return call.reply(w.theme ? Json(*w.theme) : Json());
  // Each boolean query maps to one WindowInfo flag; the table is scanned in order and the first
  // name that matches answers.
  const std::pair<const char*, bool> flags[] = {
      {"is_always_on_top", w.always_on_top}, {"is_closable", w.closable},
      {"is_decorated", w.decorated},         {"is_enabled", w.enabled},
      {"is_focused", w.focused},             {"is_fullscreen", w.fullscreen},
      {"is_maximizable", w.maximizable},     {"is_maximized", w.maximized},
      {"is_minimizable", w.minimizable},     {"is_minimized", w.minimized},
      {"is_resizable", w.resizable},         {"is_visible", w.visible}};
  for (const auto& [name, value] : flags)
    if (c == name) return call.reply(Json(value));
  // Reached only after the window was found and no query name matched.
  call.reply(fail("Command plugin:window|" + c + " not found"));
}

void WebviewFacility::handle(FacilityCall call) {
  if (!host_) return call.reply(fail("webview queries are not available in this build"));
  const auto& c = call.command;
  if (c == "get_all_webviews") {
    Json list = Json::array();
    // Each window is listed as its own webview: the webview label and the window label are the
    // same string.
    for (const auto& l : host_->labels()) list.push_back({{"label", l}, {"windowLabel", l}});
    return call.reply(list);
  }
  const std::string label = label_of(call);
  if (c == "internal_toggle_devtools") {
    // A false result is reported as the developer tools being unavailable, not as a missing
    // window.
    if (!host_->toggle_devtools(label))
      return call.reply(fail("the developer tools are not available in this build"));
    return call.reply(Json(nullptr));
  }
  auto info = host_->window(label);
  // As in the window facility, a missing window is reported before the command name is checked.
  if (!info) return call.reply(fail("webview not found: " + label));
  if (c == "webview_position") return call.reply(position_json(info->webview));
  if (c == "webview_size") return call.reply(size_json(info->webview));
  call.reply(fail("Command plugin:webview|" + c + " not found"));
}

}  // namespace kestrava::shell::window
