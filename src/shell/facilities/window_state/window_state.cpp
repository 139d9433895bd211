/*
 * Keeps window geometry and flags across runs in a JSON file keyed by window label. parse and
 * serialize convert between that text and the label-to-state map. load reads the file under size
 * and file-type limits, save writes it through a temporary file and a rename, and
 * remove_stale_temporaries clears the temporaries a killed run left behind. WindowStateFacility
 * loads the map when it is built, applies saved entries when windows are created or on
 * "restore_state", and writes the file once changes settle, on request and on exit.
 */
#include "shell/facilities/window_state/window_state.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <system_error>

#include <spdlog/spdlog.h>

#include "net/json_reader.h"
#include "net/local_file.h"
#include "shell/facility_slots.h"

namespace kestrava::window_state {
namespace {

// Only values that json_i64 accepts and that lie within ±1,000,000 are taken; otherwise `out` is
// left untouched and false is returned.
bool read_int(const Json& entry, const char* key, int& out) {
  auto it = entry.find(key);
  if (it == entry.end()) return false;
  auto value = net::json_i64(*it);
  if (!value || *value < -1'000'000 || *value > 1'000'000) return false;
  out = static_cast<int>(*value);
  return true;
}

// A missing or non-boolean value leaves `out` at its prior value, which is the WindowState
// default.
bool read_bool(const Json& entry, const char* key, bool& out) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

constexpr std::string_view kDefaultsNote = "the windows start with their default geometry";

}  // namespace

States parse(std::string_view text) {
  States states;
  const auto read = net::read_json(text);
  // Text that is not JSON, or is not a JSON object, yields an empty map with no warning.
  if (!read || !read->value.is_object()) return states;
  const Json& doc = read->value;
  // The whole file is refused, not cut down to kMaxEntries: 65 entries give none at all.
  if (doc.size() > kMaxEntries) {
    spdlog::warn("window state not used: {} entries, more than the {} kept; {}", doc.size(), kMaxEntries,
                 kDefaultsNote);
    return states;
  }
  for (auto& [label, entry] : doc.items()) {
    if (!entry.is_object()) continue;
    shell::WindowState state;
    // Width and height are required and must be positive, so an entry such as
    // {"width":0,"height":600} is dropped entirely.
    if (!read_int(entry, "width", state.width) || !read_int(entry, "height", state.height) ||
        state.width <= 0 || state.height <= 0)
      continue;
    // A position counts only when both coordinates read; if x fails, y is not read at all and
    // has_position stays false.
    state.has_position = read_int(entry, "x", state.x) && read_int(entry, "y", state.y);
    // Each flag is independent: a missing or malformed one keeps its default while the entry
    // itself is kept.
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
    // x and y are written only with has_position, so such an entry parses back with has_position
    // false; the four flags are always written.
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
  // Opened without blocking and refused unless it is a regular file of a sane size, so a FIFO,
  // a device, a link or a huge file there never holds the window back.
  auto text = net::read_file(file, kMaxFileBytes, net::Links::refuse);
  if (text) return parse(*text);
  std::error_code error;
  // symlink_status does not follow a link, so a dangling link counts as present and is reported
  // rather than taken for a first run; an error from the call counts as absent.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) return {};  // a first run
  const std::string& reason = text.error();
  // The path is added in front of the reason only when the reason does not already begin with it,
  // so the path appears once.
  spdlog::warn("window state not read: {}; {}",
               reason.starts_with(file.string()) ? reason : file.string() + ": " + reason, kDefaultsNote);
  return {};
}

bool save(const std::filesystem::path& file, const States& states) {
  std::error_code error;
  // A failure here is not acted on directly; it surfaces when the open below fails.
  std::filesystem::create_directories(file.parent_path(), error);
  auto temporary = file;
  // The pid suffix gives each process its own temporary name, such as
  // ".window-state.json.tmp4242".
  temporary += ".tmp" + std::to_string(::getpid());
  // Anything at the temporary name is a leftover of this process; a link there must not lead the
  // write elsewhere.
  ::unlink(temporary.c_str());
  // An exclusive create fails if anything has reappeared at the name since the unlink, so the data
  // goes only into a file this call made.
  auto opened = net::open_regular_file(
      temporary, net::OpenRequest{.read = false, .write = true, .create = true, .exclusive = true,
                                  .links = net::Links::refuse});
  if (!opened) return false;
  bool saved = opened->write_all(serialize(states)).has_value();
  // close runs even after a failed write, and a failed close also fails the save.
  saved = opened->close().has_value() && saved;
  if (saved) {
    // The rename replaces the old file in one step, so a reader sees either the old or the new
    // file whole.
    std::filesystem::rename(temporary, file, error);
    saved = !error;
  }
  if (!saved) ::unlink(temporary.c_str());
  return saved;
}

void remove_stale_temporaries(const std::filesystem::path& file) {
  // Matches "<name>.tmp" followed by one or more digits, the shape that save() gives its
  // temporaries.
  const std::string prefix = file.filename().string() + ".tmp";
  std::error_code error;
  // Iteration stops at the first error in opening or advancing the directory, so a missing folder
  // removes nothing.
  for (std::filesystem::directory_iterator it(file.parent_path(), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    // A bare "<name>.tmp" is skipped, and so is any name with a non-digit after the prefix, such
    // as "<name>.tmp12a".
    if (name.size() == prefix.size() || !name.starts_with(prefix) ||
        !std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; }))
      continue;
    std::error_code ignored;
    // The entry is checked as itself, without following a link, and directories are never removed.
    if (std::filesystem::is_directory(it->symlink_status(ignored))) continue;
    if (std::filesystem::remove(it->path(), ignored))
      spdlog::info("window state: removed {}, left by an earlier run", it->path().string());
  }
}

}  // namespace kestrava::window_state

namespace kestrava::shell {
namespace {

// Restores each window's saved state before it is shown and writes the file on exit; it also
// writes once the geometry has settled after a change, so a killed process keeps its place.
class WindowStateFacility final : public Facility {
 public:
  // Leftover temporaries are cleared before the file is read, and states_ then holds whatever the
  // last completed save wrote.
  WindowStateFacility(Host& host, std::filesystem::path file)
      : host_(host), file_(std::move(file)) {
    // Only this instance writes here (a later launch hands over and exits), so every temporary
    // file found is a crashed run's.
    window_state::remove_stale_temporaries(file_);
    states_ = window_state::load(file_);
  }

  std::string_view name() const override { return "window-state"; }

  void handle(FacilityCall call) override {
    if (call.command == "filename") return call.reply(Json(window_state::kFileName));
    if (call.command == "save_window_state") {
      save_now();
      return call.reply(Json(nullptr));
    }
    if (call.command == "restore_state") {
      std::string label = call.window_label;
      // Uses the same label rule as the window queries: a string `label` argument, else the
      // calling window.
      if (auto it = call.args.find("label"); it != call.args.end() && it->is_string())
        label = it->get<std::string>();
      Window* window = host_.window(label);
      if (window == nullptr) return call.reply(fail("window not found: " + label));
      // A window with no saved entry is left as it is and the call still succeeds.
      if (auto it = states_.find(label); it != states_.end()) window->apply(it->second);
      return call.reply(Json(nullptr));
    }
    call.reply(fail("Command plugin:window-state|" + call.command + " not found"));
  }

  void on_window_created(Window& window) override {
    windows_.push_back(&window);
    // The saved state is applied here, before the window is first shown.
    if (auto it = states_.find(window.label()); it != states_.end()) window.apply(it->second);
    // Every state change restarts the settling delay below.
    window.on_state_changed([this] { schedule_save(); });
  }

  void on_exit() override {
    exited_ = true;
    save_now();
  }

 private:
  void schedule_save() {
    // Each change takes a new generation, so only the last timer saves: changes at 0, 200 and 400
    // ms post generations 1, 2 and 3, and only the third, firing at 900 ms, still matches
    // generation_ and writes.
    unsigned generation = ++generation_;
    host_.post_after(std::chrono::milliseconds(500), [this, generation] {
      // exited_ keeps a timer that fires after on_exit from writing again after the final save.
      if (!exited_ && generation == generation_) save_now();
    });
  }

  void save_now() {
    // The current state of each created window overwrites its entry, while entries for labels not
    // created in this run stay as loaded and are written back unchanged.
    for (Window* window : windows_) states_[std::string(window->label())] = window->state();
    // A failed write is only logged; states_ keeps the new values for the next attempt.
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
  // The file sits in the roaming data folder under kFileName.
  return std::make_unique<WindowStateFacility>(host, host.dirs().roaming / window_state::kFileName);
}

}  // namespace kestrava::shell
