/*
 * Tests the window-state store: serialize and parse round-trip each window's geometry and flags,
 * and parse drops entries it cannot trust. save writes a temporary sibling and then renames it
 * over the target, so a finished or failed write leaves only the target name in the folder.
 * remove_stale_temporaries deletes a crashed run's regular files and links named after the state
 * file plus ".tmp" and digits. A stub Host runs the facility as the shell would, to check that a
 * FIFO at the file path neither blocks startup nor survives exit.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "fakes/fake_support.h"
#include "shell/facilities/window_state/window_state.h"
#include "shell/facility_slots.h"

namespace kestrava::window_state {
namespace {

namespace fs = std::filesystem;

// Each value differs from a plain default, such as a negative x and decorated set to false, so a
// field that serialize or parse loses fails here.
TEST(WindowStateFile, KeepsAllSixFlagsPerWindow) {
  States states;
  shell::WindowState main;
  main.width = 1100;
  main.height = 700;
  main.has_position = true;
  main.x = -20;
  main.y = 40;
  main.maximized = true;
  main.visible = true;
  main.decorated = false;
  main.fullscreen = true;
  states["main"] = main;
  auto back = parse(serialize(states));
  ASSERT_EQ(back.count("main"), 1u);
  const auto& got = back.at("main");
  EXPECT_EQ(got.width, 1100);
  EXPECT_EQ(got.height, 700);
  EXPECT_TRUE(got.has_position);
  EXPECT_EQ(got.x, -20);
  EXPECT_EQ(got.y, 40);
  EXPECT_TRUE(got.maximized);
  EXPECT_TRUE(got.visible);
  EXPECT_FALSE(got.decorated);
  EXPECT_TRUE(got.fullscreen);
}

TEST(WindowStateFile, DamagedEntriesLeaveTheConfiguredGeometry) {
  // Entries are judged one by one: a string, zero or out-of-range width drops the entry, as does
  // an array. An x without a y only clears has_position. A non-boolean flag reads as false while
  // the rest is kept. Text that does not parse, or is empty, gives no states.
  auto states = parse(R"({
    "main": {"width": "wide", "height": 700},
    "zero": {"width": 0, "height": 700},
    "nopos": {"width": 1000, "height": 700, "x": 5},
    "huge": {"width": 1e300, "height": 700},
    "ok": {"width": 1000, "height": 700, "x": 1, "y": 2, "maximized": "yes"},
    "list": [1, 2]
  })");
  EXPECT_EQ(states.count("main"), 0u);
  EXPECT_EQ(states.count("zero"), 0u);
  EXPECT_EQ(states.count("huge"), 0u);
  EXPECT_EQ(states.count("list"), 0u);
  ASSERT_EQ(states.count("nopos"), 1u);
  EXPECT_FALSE(states.at("nopos").has_position);
  ASSERT_EQ(states.count("ok"), 1u);
  EXPECT_FALSE(states.at("ok").maximized);
  EXPECT_TRUE(parse("not json").empty());
  EXPECT_TRUE(parse("").empty());
}

TEST(WindowStateFile, SavesAtomicallyAndLoadsBack) {
  // The process id keeps concurrent runs apart, and remove_all clears a folder an earlier run with
  // the same id left behind.
  auto dir = fs::temp_directory_path() / ("kst-ws-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  auto file = dir / "com.durmelin.kestrava" / ".window-state.json";
  // The folders do not exist yet, so load yields nothing and save has to create them.
  EXPECT_TRUE(load(file).empty());
  States states;
  states["main"].width = 1280;
  states["main"].height = 800;
  ASSERT_TRUE(save(file, states));
  EXPECT_EQ(load(file).at("main").width, 1280);
  // A single entry shows the temporary was renamed into place rather than left beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);
  fs::remove_all(dir);
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(WindowStateFile, NoTemporaryFileOutlivesAWrite) {
  fakes::TempDir dir;
  // The file's place is taken by a folder that is not empty: the rename fails.
  const auto blocked = dir.file("blocked") / kFileName;
  fs::create_directories(blocked / "inside");
  States states;
  states["main"].width = 1280;
  states["main"].height = 800;
  // The failed write reports false and its temporary is gone, leaving only the blocking folder.
  EXPECT_FALSE(save(blocked, states));
  EXPECT_EQ(names_in(blocked.parent_path()), std::set<std::string>{kFileName});

  // A link at the temporary name leads the write nowhere else.
  const auto file = dir.file("linked") / kFileName;
  fs::create_directories(file.parent_path());
  const auto elsewhere = dir.write("elsewhere.txt", "keep");
  // This is the temporary name save uses, the file path plus ".tmp" and the process id. Afterwards
  // the link is gone and its target still reads "keep", so the write did not follow it.
  fs::create_symlink(elsewhere, file.string() + ".tmp" + std::to_string(::getpid()));
  ASSERT_TRUE(save(file, states));
  EXPECT_EQ(load(file).at("main").width, 1280);
  EXPECT_EQ(names_in(file.parent_path()), std::set<std::string>{kFileName});
  std::ifstream kept(elsewhere);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
}

TEST(WindowStateFile, ACrashedRunsTemporaryFilesGoAtStart) {
  fakes::TempDir dir;
  const auto file = dir.file(kFileName);
  const std::string base = file.string();
  dir.write(std::string(kFileName) + ".tmp4242", "{\"main\":");
  fs::create_symlink(dir.write("target.json", "{}"), base + ".tmp77");
  // Directories, suffixes that are not digits, a bare ".tmp" and other files' temporaries must all
  // survive, while a link is removed without touching its target.
  fs::create_directory(base + ".tmp9");  // not a file this application writes
  dir.write(std::string(kFileName) + ".tmpx", "{}");
  dir.write("other.json.tmp5", "{}");
  dir.write(std::string(kFileName) + ".tmp", "{}");
  remove_stale_temporaries(file);
  EXPECT_EQ(names_in(dir.path()),
            (std::set<std::string>{std::string(kFileName) + ".tmp9", std::string(kFileName) + ".tmpx",
                                   "other.json.tmp5", std::string(kFileName) + ".tmp", "target.json"}));
}

// The facility as the shell makes it, over a folder of its own.
struct StateHost : shell::Host {
  Endpoints endpoints_value;
  DataDirs dirs_value;
  void post(std::function<void()> task) override { task(); }
  void post_after(std::chrono::milliseconds, std::function<void()>) override {}
  shell::Window* window(std::string_view) override { return nullptr; }
  void emit(std::string_view, Json) override {}
  void exit(int) override {}
  void restart() override {}
  const Endpoints& endpoints() const override { return endpoints_value; }
  const DataDirs& dirs() const override { return dirs_value; }
};

TEST(WindowStateFacility, AFifoAtTheFileNeitherHoldsTheStartNorOutlivesTheExit) {
  fakes::TempDir dir;
  StateHost host;
  host.dirs_value.roaming = dir.path();
  const auto file = dir.file(kFileName);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  dir.write(std::string(kFileName) + ".tmp31337", "{");
  // Startup must clear the stale temporary without blocking on the FIFO.
  auto facility = shell::make_window_state_facility(host);  // would wait for a writer forever
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{kFileName});
  // On exit the FIFO is replaced by a regular file and leaves no temporary behind.
  facility->on_exit();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  EXPECT_TRUE(load(file).empty());
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{kFileName});
}

}  // namespace
}  // namespace kestrava::window_state
