#include "shell/facilities/window_state/window_state.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

#include <spdlog/spdlog.h>

#include "net/json_reader.h"
#include "shell/facility_slots.h"

namespace kestrava::window_state {
namespace {

bool read_int(const Json& entry, const char* key, int& out) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) return false;
  auto value = it->get<long long>();
  if (value < -1'000'000 || value > 1'000'000) return false;
  out = static_cast<int>(value);
  return true;
}

bool read_bool(const Json& entry, const char* key, bool& out) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

}  // namespace

States parse(std::string_view text) {
  States states;
  const auto read = net::read_json(text);
  if (!read || !read->value.is_object()) return states;
  const Json& doc = read->value;
  for (auto& [label, entry] : doc.items()) {
    if (!entry.is_object()) continue;
    shell::WindowState state;
    if (!read_int(entry, "width", state.width) || !read_int(entry, "height", state.height) ||
        state.width <= 0 || state.height <= 0)
      continue;
    state.has_position = read_int(entry, "x", state.x) && read_int(entry, "y", state.y);
    read_bool(entry, "maximized", state.maximized);
    read_bool(entry, "visible", state.visible);
    read_bool(entry, "decorated", state.decorated);
    read_bool(entry, "fullscreen", state.fullscreen);
    states.emplace(label, state);
  }
  return states;
}

std::string serialize(const States& states) {
  Json doc = Json::object();
  for (const auto& [label, state] : states) {
    Json entry = {{"width", state.width}, {"height", state.height}};
    if (state.has_position) {
      entry["x"] = state.x;
      entry["y"] = state.y;
    }
    entry["maximized"] = state.maximized;
    entry["visible"] = state.visible;
    entry["decorated"] = state.decorated;
    entry["fullscreen"] = state.fullscreen;
    doc[label] = std::move(entry);
  }
  return doc.dump(2);
}

States load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return parse(text.str());
}

bool save(const std::filesystem::path& file, const States& states) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  auto temporary = file;
  temporary += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << serialize(states);
    if (!out.flush()) return false;
  }
  std::filesystem::rename(temporary, file, error);
  if (error) std::filesystem::remove(temporary, error);
  return !error;
}

}  // namespace kestrava::window_state

namespace kestrava::shell {
namespace {

// Restores each window's saved state before it is shown and writes the file on exit; it also
// writes once the geometry has settled after a change, so a killed process keeps its place.
class WindowStateFacility final : public Facility {
 public:
  WindowStateFacility(Host& host, std::filesystem::path file)
      : host_(host), file_(std::move(file)), states_(window_state::load(file_)) {}

  std::string_view name() const override { return "window-state"; }

  void handle(FacilityCall call) override {
    if (call.command == "filename") return call.reply(Json(window_state::kFileName));
    if (call.command == "save_window_state") {
      save_now();
      return call.reply(Json(nullptr));
    }
    if (call.command == "restore_state") {
      std::string label = call.window_label;
      if (auto it = call.args.find("label"); it != call.args.end() && it->is_string())
        label = it->get<std::string>();
      Window* window = host_.window(label);
      if (window == nullptr) return call.reply(fail("window not found: " + label));
      if (auto it = states_.find(label); it != states_.end()) window->apply(it->second);
      return call.reply(Json(nullptr));
    }
    call.reply(fail("Command plugin:window-state|" + call.command + " not found"));
  }

  void on_window_created(Window& window) override {
    windows_.push_back(&window);
    if (auto it = states_.find(window.label()); it != states_.end()) window.apply(it->second);
    window.on_state_changed([this] { schedule_save(); });
  }

  void on_exit() override {
    exited_ = true;
    save_now();
  }

 private:
  void schedule_save() {
    unsigned generation = ++generation_;
    host_.post_after(std::chrono::milliseconds(500), [this, generation] {
      if (!exited_ && generation == generation_) save_now();
    });
  }

  void save_now() {
    for (Window* window : windows_) states_[std::string(window->label())] = window->state();
    if (!window_state::save(file_, states_))
      spdlog::warn("could not write {}", file_.string());
  }

  Host& host_;
  std::filesystem::path file_;
  window_state::States states_;
  std::vector<Window*> windows_;
  unsigned generation_ = 0;
  bool exited_ = false;
};

}  // namespace

FacilityPtr make_window_state_facility(Host& host) {
  return std::make_unique<WindowStateFacility>(host, host.dirs().roaming / window_state::kFileName);
}

}  // namespace kestrava::shell
