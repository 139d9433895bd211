/*
 * Drives the shell's facilities through a fixture that routes each "plugin:<name>|<command>" key:
 * a permission check for window main, then the facility found by name, then a wait for its
 * callback. Fake dialogs, clipboard, opener, window host and host record each request and answer
 * with preset values. Every test gets a temporary root with a text file, a small binary picture
 * and XDG_CONFIG_HOME pointed inside it, and the root is removed afterwards. The tests cover path
 * admission through dialogs, file access, opener scope, ACL refusals, events, process control,
 * default facilities, path helpers, user-dirs parsing and where SQL stores its file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "main/permissions.h"
#include "shell/base64.h"
#include "main/data_dirs.h"
#include "shell/facilities/clipboard/clipboard_facility.h"
#include "shell/facilities/dialog/dialog_facility.h"
#include "shell/facilities/facility_set.h"
#include "shell/facilities/opener/opener_facility.h"
#include "shell/facilities/window/window_facility.h"
#include "shell/facility_slots.h"
#include "shell/platform_parts.h"

namespace kestrava::shell {
namespace {

namespace stdfs = std::filesystem;

// Dialog fake: it keeps the options of the last open, save and message request and answers at
// once, on the calling thread, with the preset pick, save_as or answer; an empty pick makes open
// answer null.
struct FakeDialogs : Dialogs {
  std::optional<std::vector<stdfs::path>> pick;
  std::optional<stdfs::path> save_as;
  bool answer = true;
  OpenDialogOptions last_open;
  SaveDialogOptions last_save;
  MessageDialogOptions last_message;
  void open(const OpenDialogOptions& o, std::function<void(std::optional<std::vector<stdfs::path>>)> done) override {
    last_open = o;
    done(pick);
  }
  void save(const SaveDialogOptions& o, std::function<void(std::optional<stdfs::path>)> done) override {
    last_save = o;
    done(save_as);
  }
  void message(const MessageDialogOptions& o, std::function<void(bool)> done) override {
    last_message = o;
    done(answer);
  }
};

// Clipboard fake holding one optional text; read_text returns nothing until something has been
// written.
struct FakeClipboard : Clipboard {
  std::optional<std::string> text;
  void read_text(std::function<void(std::optional<std::string>)> done) override { done(text); }
  void write_text(const std::string& t) override { text = t; }
};

// Opener fake: it records each URL, and each revealed path with a "reveal:" prefix, and returns an
// empty optional, meaning no error text.
struct FakeOpener : DesktopOpener {
  std::vector<std::string> opened;
  std::optional<std::string> open_url(const std::string& url) override {
    opened.push_back(url);
    return std::nullopt;
  }
  std::optional<std::string> reveal(const stdfs::path& p) override {
    opened.push_back("reveal:" + p.string());
    return std::nullopt;
  }
};

// Window host fake: a single window labelled main with a 1280 by 800 inner rectangle at (10, 20),
// no monitors, and the cursor at the origin. Maximize toggling succeeds only for main; devtools
// toggling always fails.
struct FakeWindows : WindowHost {
  std::vector<std::string> labels() const override { return {"main"}; }
  std::optional<WindowInfo> window(std::string_view label) const override {
    if (label != "main") return std::nullopt;
    WindowInfo w;
    w.title = "Kestrava";
    w.inner = {10, 20, 1280, 800};
    return w;
  }
  std::vector<MonitorInfo> monitors() const override { return {}; }
  std::optional<MonitorInfo> primary_monitor() const override { return std::nullopt; }
  std::optional<MonitorInfo> monitor_of(std::string_view) const override { return std::nullopt; }
  std::optional<MonitorInfo> monitor_at(int, int) const override { return std::nullopt; }
  std::pair<int, int> cursor_position() const override { return {0, 0}; }
  bool toggle_maximize(std::string_view label) override { return label == "main"; }
  bool toggle_devtools(std::string_view) override { return false; }
};

// Host fake: post and post_after run the task at once on the caller's thread, ignoring the delay.
// Emitted events, exit codes and restarts are recorded, not acted on.
struct FakeHost : Host {
  std::vector<std::pair<std::string, Json>> emitted;
  std::vector<int> exits;
  int restarts = 0;
  Endpoints endpoints_value;
  DataDirs dirs_value;
  void post(std::function<void()> task) override { task(); }
  void post_after(std::chrono::milliseconds, std::function<void()> task) override { task(); }
  Window* window(std::string_view) override { return nullptr; }
  void emit(std::string_view event, Json payload) override { emitted.emplace_back(event, std::move(payload)); }
  void exit(int code) override { exits.push_back(code); }
  void restart() override { ++restarts; }
  const Endpoints& endpoints() const override { return endpoints_value; }
  const DataDirs& dirs() const override { return dirs_value; }
};

// Routes calls the way the shell does: permission check, then the facility named by the key.
class Facilities : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps parallel test processes apart, and remove_all clears
    // anything an earlier run left behind.
    root = stdfs::temp_directory_path() / ("kst-facilities-" + std::to_string(::getpid()));
    stdfs::remove_all(root);
    stdfs::create_directories(root / "docs");
    // Mixed CRLF and LF line ends and no final newline, for the line reader test.
    std::ofstream(root / "docs" / "note.txt") << "first\r\nsecond\nthird";
    // The explicit length 6 is needed because the bytes include a NUL, which would otherwise end
    // the string.
    std::ofstream(root / "picture.png", std::ios::binary) << std::string("\x89PNG\0\1", 6);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    // XDG_CONFIG_HOME is set first so that data_dirs places the config folder inside root.
    host.dirs_value = data_dirs();
    parts = {dialogs, clipboard, opener, windows};
    add(make_sql_facility(host));
    // The dialog facility gets the shared admitted set, which is how a picked or saved path later
    // passes the fs facility's path check.
    add(std::make_unique<dialog::DialogFacility>(parts.dialogs, shared_facility_state().admitted));
    add(make_fs_facility(host));
    add(std::make_unique<opener::OpenerFacility>(parts.opener));
    add(make_process_facility(host));
    add(std::make_unique<clipboard::ClipboardFacility>(parts.clipboard));
    // The defaults are borrowed as raw pointers, so they must be looked up before the registry is
    // moved into registry_defaults, which keeps them alive.
    FacilityRegistry defaults;
    register_window_defaults(defaults, host);
    for (auto name : {"app", "event", "image", "menu", "path", "resources", "tray"})
      borrowed[name] = defaults.find(name);
    add(std::make_unique<window::WindowFacility>(parts.windows));
    add(std::make_unique<window::WebviewFacility>(parts.windows));
    registry_defaults = std::make_unique<FacilityRegistry>(std::move(defaults));
  }
  void TearDown() override {
    // Owned facilities get on_exit and are destroyed before the defaults registry that the
    // borrowed pointers point into; the environment and the temp root are cleaned last.
    for (auto& [name, f] : facilities) f->on_exit();
    facilities.clear();
    registry_defaults.reset();
    ::unsetenv("XDG_CONFIG_HOME");
    stdfs::remove_all(root);
  }
  void add(std::unique_ptr<Facility> f) {
    std::string n(f->name());
    facilities[n] = std::move(f);
  }
  CommandResult call(const std::string& key, Json args = Json::object()) {
    // The permission check comes first, for window main; a refused key never reaches a facility
    // and answers with refusal_text.
    auto verdict = permissions::check(key, "main");
    if (!verdict.allowed) return fail(permissions::refusal_text(key));
    auto bar = key.find('|');
    // "plugin:" is seven characters, so for "plugin:fs|read_file" the name is "fs" and the command
    // passed on is "read_file".
    const auto name = key.substr(7, bar - 7);
    // Borrowed defaults are checked first; a name found in neither map makes at() throw
    // std::out_of_range.
    Facility* facility = borrowed.contains(name) ? borrowed.at(name) : facilities.at(name).get();
    std::promise<CommandResult> done;
    auto future = done.get_future();
    // The request carries the command, its arguments, the window label and the scope from the
    // verdict; the callback fills the promise.
    facility->handle({key.substr(bar + 1), std::move(args), "main", verdict.scope,
                      [&](CommandResult r) { done.set_value(std::move(r)); }});
    // Blocks until the facility calls back, from whatever thread; done outlives the callback
    // because get returns only after set_value.
    return future.get();
  }

  stdfs::path root;
  std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
  std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
  FakeHost host;
  PlatformParts parts;
  std::map<std::string, std::unique_ptr<Facility>> facilities;
  std::map<std::string, Facility*> borrowed;  // owned by registry_defaults
  std::unique_ptr<FacilityRegistry> registry_defaults;
};

TEST_F(Facilities, PickedFilesBecomeReadableForTheRestOfTheRun) {
  const std::string png = (root / "picture.png").string();
  // Before any dialog admits the picture, reading it is refused, with the path in the error text.
  auto before = call("plugin:fs|read_file", {{"path", png}});
  ASSERT_FALSE(before.has_value());
  EXPECT_EQ(before.error(), "forbidden path: " + png);
  // The scoped text read reaches every path, picked or not.
  EXPECT_EQ(*call("plugin:fs|read_text_file", {{"path", (root / "docs" / "note.txt").string()}}),
            "first\r\nsecond\nthird");

  dialogs->pick = std::vector<stdfs::path>{png};
  // The filter's ".JPG" must reach the dialog as "JPG": the leading dot is dropped and the case is
  // kept.
  auto picked = call("plugin:dialog|open",
                     {{"options", {{"filters", {{{"name", "Images"}, {"extensions", {"png", ".JPG"}}}}}}}});
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(*picked, png);
  EXPECT_EQ(dialogs->last_open.filters.at(0).extensions, (std::vector<std::string>{"png", "JPG"}));
  auto after = call("plugin:fs|read_file", {{"path", png}});
  ASSERT_TRUE(after.has_value()) << after.error();
  // read_file answers with base64 text; decoding it gives back all six bytes, the NUL included.
  EXPECT_EQ(*base64_decode(after->get<std::string>()), std::string("\x89PNG\0\1", 6));
  EXPECT_EQ(*call("plugin:fs|exists", {{"path", png}}), true);
  // The docs folder was never picked, so exists refuses it, while the picked file answers true.
  EXPECT_FALSE(call("plugin:fs|exists", {{"path", (root / "docs").string()}}).has_value());
}

TEST_F(Facilities, DialogAnswers) {
  dialogs->pick = std::vector<stdfs::path>{root / "a.png", root / "b.png"};
  // With multiple set, the answer is an array of paths; otherwise it is a single path, or null
  // once pick is empty.
  EXPECT_EQ(*call("plugin:dialog|open", {{"options", {{"multiple", true}}}}),
            Json::array({(root / "a.png").string(), (root / "b.png").string()}));
  dialogs->pick.reset();
  EXPECT_TRUE(call("plugin:dialog|open", {{"options", Json::object()}})->is_null());

  dialogs->save_as = root / "profile.json";
  EXPECT_EQ(*call("plugin:dialog|save", {{"options", {{"defaultPath", "kestrava-profile.json"}}}}),
            (root / "profile.json").string());
  EXPECT_EQ(dialogs->last_save.default_path, stdfs::path("kestrava-profile.json"));
  // A saved path is admitted too: an unscoped command now reaches it.
  std::ofstream(root / "profile.json") << "{}";
  EXPECT_EQ(*call("plugin:fs|exists", {{"path", (root / "profile.json").string()}}), true);

  dialogs->answer = false;
  // confirm reads its message, title and kind from options and uses OK and Cancel buttons; the
  // dialog's false answer comes back unchanged.
  EXPECT_EQ(*call("plugin:dialog|confirm",
                  {{"options", {{"message", "Remove?"}, {"title", "Confirm Removal"}, {"kind", "warning"}}}}),
            false);
  EXPECT_EQ(dialogs->last_message.message, "Remove?");
  EXPECT_EQ(dialogs->last_message.kind, MessageKind::warning);
  EXPECT_EQ(dialogs->last_message.buttons, MessageButtons::ok_cancel);
  dialogs->answer = true;
  // ask takes its message at the top level, not inside options, and uses Yes and No buttons.
  EXPECT_EQ(*call("plugin:dialog|ask", {{"message", "Sure?"}}), true);
  EXPECT_EQ(dialogs->last_message.buttons, MessageButtons::yes_no);
  EXPECT_EQ(dialogs->last_message.message, "Sure?");
  EXPECT_FALSE(call("plugin:dialog|open", {{"options", {{"multiple", "yes"}}}}).has_value());
}

TEST_F(Facilities, FileCommandsReadAndWrite) {
  const auto out = (root / "out" / "shot.png").string();
  // root/out was never admitted, so mkdir there is refused with a forbidden path text; the test
  // then creates the folder directly.
  ASSERT_TRUE(call("plugin:fs|mkdir", {{"path", (root / "out").string()}}).error().starts_with("forbidden path"));
  stdfs::create_directories(root / "out");
  ASSERT_TRUE(call("plugin:fs|write_file", {{"path", out}, {"data", base64_encode("PNGDATA")}}));
  EXPECT_EQ(*call("plugin:fs|read_text_file", {{"path", out}}), "PNGDATA");
  // With append set, the text goes after the existing bytes, giving "PNGDATAtext".
  ASSERT_TRUE(call("plugin:fs|write_text_file", {{"path", out}, {"contents", "text"}, {"options", {{"append", true}}}}));
  EXPECT_EQ(*call("plugin:fs|read_text_file", {{"path", out}}), "PNGDATAtext");
  EXPECT_FALSE(call("plugin:fs|write_file", {{"path", out}, {"data", "not base64!"}}).has_value());

  // Open, write and read by resource number; resources|close drops it.
  auto rid = call("plugin:fs|open", {{"path", out}, {"options", {{"read", true}, {"write", true}}}});
  ASSERT_TRUE(rid.has_value()) << rid.error();
  // Reading 3 bytes from the start gives "PNG", returned as base64 like read_file.
  EXPECT_EQ(*base64_decode(call("plugin:fs|read", {{"rid", *rid}, {"len", 3}})->get<std::string>()), "PNG");
  ASSERT_TRUE(call("plugin:resources|close", {{"rid", *rid}}));
  // The rid was closed through the resources facility, and fs can no longer read by it, so the two
  // use the same resource numbers.
  EXPECT_FALSE(call("plugin:fs|read", {{"rid", *rid}, {"len", 3}}).has_value());

  // Lines, with their line ends dropped, then null at the end.
  dialogs->pick = std::vector<stdfs::path>{root / "docs" / "note.txt"};
  ASSERT_TRUE(call("plugin:dialog|open"));
  auto reader = call("plugin:fs|read_text_file_lines", {{"path", (root / "docs" / "note.txt").string()}});
  ASSERT_TRUE(reader.has_value()) << reader.error();
  std::vector<Json> lines;
  // Four calls for three lines: CRLF and LF are both stripped, the last line comes back without a
  // newline, and the fourth call gives null.
  for (int i = 0; i < 4; ++i) lines.push_back(*call("plugin:fs|read_text_file_lines_next", {{"rid", *reader}}));
  EXPECT_EQ(lines, (std::vector<Json>{"first", "second", "third", nullptr}));

  // A picked folder lists its entries.
  dialogs->pick = std::vector<stdfs::path>{root / "docs"};
  ASSERT_TRUE(call("plugin:dialog|open", {{"options", {{"directory", true}}}}));
  auto entries = call("plugin:fs|read_dir", {{"path", (root / "docs").string()}});
  ASSERT_TRUE(entries.has_value()) << entries.error();
  EXPECT_EQ(*entries, Json::parse(R"([{"name":"note.txt","isDirectory":false,"isFile":true,"isSymlink":false}])"));

  // remove is not in the ACL, so the permission check refuses it before any facility runs.
  EXPECT_EQ(call("plugin:fs|remove", {{"path", out}}).error(), "Command plugin:fs|remove not allowed by ACL");
}

TEST_F(Facilities, OpenerOpensOnlyItsScope) {
  // Allowed: http and https, in any letter case, plus mailto and tel.
  for (const char* url : {"https://play.google.com/console", "http://example.com", "mailto:a@b.c", "tel:+123",
                          "HTTPS://EXAMPLE.COM"})
    EXPECT_TRUE(call("plugin:opener|open_url", {{"url", url}}).has_value()) << url;
  EXPECT_EQ(opener->opened.size(), 5u);
  // Refused: the file, javascript and ftp schemes, a URL containing a newline, and a relative
  // path. Each error text quotes the URL, and nothing is recorded as opened.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "https://x\n.y", "/relative"}) {
    auto r = call("plugin:opener|open_url", {{"url", url}});
    ASSERT_FALSE(r.has_value()) << url;
    EXPECT_EQ(r.error(), std::string("Not allowed to open url ") + url);
  }
  EXPECT_EQ(opener->opened.size(), 5u);
  EXPECT_EQ(call("plugin:opener|open_path", {{"path", "/"}}).error(),
            "Command plugin:opener|open_path not allowed by ACL");
  EXPECT_TRUE(call("plugin:opener|reveal_item_in_dir", {{"path", (root / "picture.png").string()}}));
  // The reveal fake reports no error for any path, so the failure for a missing file comes from
  // the facility itself.
  EXPECT_FALSE(call("plugin:opener|reveal_item_in_dir", {{"path", (root / "missing").string()}}));
}

TEST_F(Facilities, ClipboardRoundTrip) {
  // Nothing has been written yet, so the empty clipboard makes read_text fail.
  EXPECT_FALSE(call("plugin:clipboard-manager|read_text").has_value());
  // The non-ASCII character checks that the text comes back unchanged.
  ASSERT_TRUE(call("plugin:clipboard-manager|write_text", {{"text", "Kestrava ✓"}}));
  EXPECT_EQ(*call("plugin:clipboard-manager|read_text"), "Kestrava ✓");
  EXPECT_EQ(call("plugin:clipboard-manager|clear").error(),
            "Command plugin:clipboard-manager|clear not allowed by ACL");
}

TEST_F(Facilities, EventsGoThroughTheHost) {
  ASSERT_TRUE(call("plugin:event|listen", {{"event", "log://log"}, {"target", {{"kind", "Any"}}}, {"handler", 1}}));
  ASSERT_TRUE(call("plugin:event|emit", {{"event", "kestrava://note"}, {"payload", {{"n", 1}}}}));
  ASSERT_EQ(host.emitted.size(), 1u);
  EXPECT_EQ(host.emitted[0].first, "kestrava://note");
  EXPECT_EQ(host.emitted[0].second, Json::parse(R"({"n":1})"));
  // A window that does not exist gets nothing.
  ASSERT_TRUE(call("plugin:event|emit_to", {{"target", "other"}, {"event", "kestrava://note"}}));
  EXPECT_EQ(host.emitted.size(), 1u);
  EXPECT_FALSE(call("plugin:event|listen", {{"event", "bad name');"}}).has_value());
  // Nothing in the core emits log records to the page.
  for (const auto& [event, payload] : host.emitted) EXPECT_NE(event, "log://log");
}

TEST_F(Facilities, ProcessEndsThroughTheHost) {
  // The host records the exit code instead of ending the process, so the test goes on to call
  // restart.
  ASSERT_TRUE(call("plugin:process|exit", {{"code", 3}}));
  ASSERT_TRUE(call("plugin:process|restart"));
  EXPECT_EQ(host.exits, std::vector<int>{3});
  EXPECT_EQ(host.restarts, 1);
  EXPECT_FALSE(call("plugin:process|exit", {{"code", "3"}}).has_value());
}

TEST_F(Facilities, DefaultsAnswerOrRefuseClearly) {
  // These are the same version, name and identifier the generated context test expects.
  EXPECT_EQ(*call("plugin:app|version"), "1.4.2");
  EXPECT_EQ(*call("plugin:app|name"), "Kestrava");
  EXPECT_EQ(*call("plugin:app|identifier"), "com.durmelin.kestrava");
  EXPECT_EQ(call("plugin:menu|new").error(), "Kestrava has no menus: plugin:menu|new is not available");
  EXPECT_EQ(call("plugin:tray|new").error(), "Kestrava has no tray icon: plugin:tray|new is not available");
  EXPECT_FALSE(call("plugin:image|from_path", {{"path", "/x.png"}}).has_value());
  // inner_size reports only the width and height of the fake's rectangle and drops its (10, 20)
  // position.
  EXPECT_EQ(*call("plugin:window|inner_size"), Json::parse(R"({"width":1280,"height":800})"));
  EXPECT_EQ(*call("plugin:window|title"), "Kestrava");
  EXPECT_EQ(*call("plugin:window|is_maximized"), false);
  // This succeeds because toggle_maximize returns true for main; the devtools toggle below fails
  // because the fake returns false.
  EXPECT_TRUE(call("plugin:window|internal_toggle_maximize"));
  EXPECT_EQ(call("plugin:window|set_title", {{"value", "x"}}).error(),
            "Command plugin:window|set_title not allowed by ACL");
  EXPECT_FALSE(call("plugin:webview|internal_toggle_devtools").has_value());
}

TEST_F(Facilities, PathHelpers) {
  // ".." removes "b", so "/a/b" joined with "../c" and "d.png" gives "/a/c/d.png".
  EXPECT_EQ(*call("plugin:path|join", {{"paths", {"/a/b", "../c", "d.png"}}}), "/a/c/d.png");
  // Single dots, doubled slashes and the trailing slash are removed.
  EXPECT_EQ(*call("plugin:path|normalize", {{"path", "/a/./b//c/"}}), "/a/b/c");
  EXPECT_EQ(*call("plugin:path|basename", {{"path", "/a/b/shot.png"}, {"ext", ".png"}}), "shot");
  // The extension comes back without its dot; a path with no extension is an error.
  EXPECT_EQ(*call("plugin:path|extname", {{"path", "/a/b/shot.png"}}), "png");
  EXPECT_EQ(*call("plugin:path|dirname", {{"path", "/a/b/shot.png"}}), "/a/b");
  EXPECT_EQ(*call("plugin:path|is_absolute", {{"path", "a/b"}}), false);
  // appConfig resolves to the identifier's folder under XDG_CONFIG_HOME, which is inside root
  // here.
  EXPECT_EQ(*call("plugin:path|resolve_directory", {{"directory", "appConfig"}}),
            (root / "config" / "com.durmelin.kestrava").string());
  EXPECT_FALSE(call("plugin:path|extname", {{"path", "/a/b"}}).has_value());
  EXPECT_FALSE(call("plugin:path|resolve_directory", {{"directory", "nowhere"}}).has_value());
}

// user-dirs.dirs is read as a small regular file: anything else there names no folder, at once.
TEST_F(Facilities, AnOddUserDirsFileNamesNoFolder) {
  struct Case {
    const char* what;
    std::function<void(const stdfs::path&)> make;
    std::string download;
  };
  const auto home = root / "home";
  // $HOME in the value is expanded, so a readable file gives home/Incoming; every other case falls
  // back to home/Downloads.
  const std::string line = "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n";
  // In the last case, 70 * 1024 = 71680 bytes of filler push the valid line past 65536 bytes.
  const std::vector<Case> cases{
      {"a real file", [&](const stdfs::path& p) { std::ofstream(p) << line; }, (home / "Incoming").string()},
      {"a FIFO", [](const stdfs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       (home / "Downloads").string()},
      {"a link to /dev/zero", [](const stdfs::path& p) { stdfs::create_symlink("/dev/zero", p); },
       (home / "Downloads").string()},
      {"over 64 KiB", [&](const stdfs::path& p) { std::ofstream(p) << std::string(70 * 1024, '#') << "\n" << line; },
       (home / "Downloads").string()},
  };
  // HOME is saved and restored at the end because the expected folders are built from it.
  const char* saved_home = std::getenv("HOME");
  const std::string previous_home = saved_home ? saved_home : "";
  ::setenv("HOME", home.c_str(), 1);
  const auto user_dirs = root / "config" / "user-dirs.dirs";
  stdfs::create_directories(user_dirs.parent_path());
  for (const auto& c : cases) {
    // Each case starts with no file there, since mkfifo and create_symlink fail when the path
    // already exists.
    stdfs::remove(user_dirs);
    c.make(user_dirs);
    // The call runs on another thread, so a blocking read, such as opening a FIFO that has no
    // writer, shows up as a timeout and does not hang the test.
    auto resolved = std::async(std::launch::async, [&] {
      return call("plugin:path|resolve_directory", {{"directory", "download"}});
    });
    if (resolved.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << c.what << ": the folder's name is not answered";
      const int writer = ::open(user_dirs.c_str(), O_WRONLY | O_NONBLOCK);  // lets a FIFO's reader go
      if (writer >= 0) ::close(writer);
    }
    // get still waits after a timeout; for a FIFO, the write end opened and closed above lets the
    // blocked open return.
    const auto answer = resolved.get();
    ASSERT_TRUE(answer.has_value()) << c.what;
    EXPECT_EQ(*answer, c.download) << c.what;
  }
  if (saved_home) ::setenv("HOME", previous_home.c_str(), 1);
  else ::unsetenv("HOME");
}

TEST_F(Facilities, SqlLivesInTheRoamingFolder) {
  // The sqlite: URL names a file relative to the app config folder, the same folder appConfig
  // resolves to.
  ASSERT_TRUE(call("plugin:sql|load", {{"db", "sqlite:kestrava.db"}}));
  EXPECT_TRUE(stdfs::exists(root / "config" / "com.durmelin.kestrava" / "kestrava.db"));
}

}  // namespace
}  // namespace kestrava::shell
