#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/facilities/window_state/window_state.h"

namespace kestrava::window_state {
namespace {

namespace fs = std::filesystem;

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
  auto dir = fs::temp_directory_path() / ("kst-ws-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  auto file = dir / "com.durmelin.kestrava" / ".window-state.json";
  EXPECT_TRUE(load(file).empty());
  States states;
  states["main"].width = 1280;
  states["main"].height = 800;
  ASSERT_TRUE(save(file, states));
  EXPECT_EQ(load(file).at("main").width, 1280);
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kestrava::window_state
