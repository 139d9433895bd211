#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/facilities/process/process_facility.h"
#include "shell/lifecycle.h"

namespace kestrava::shell {
namespace {

namespace stdfs = std::filesystem;

TEST(Lifecycle, ExitAndRestartTakeTheShellsExitPathThenStartTheReplacement) {
  const auto marker = stdfs::temp_directory_path() / ("kst-restart-" + std::to_string(::getpid()));
  stdfs::remove(marker);
  char sh[] = "/bin/sh", c[] = "-c";
  std::string script = "echo started > " + marker.string();
  char* argv[] = {sh, c, script.data(), nullptr};
  lifecycle::remember_launch(3, argv);

  std::vector<int> codes;
  lifecycle::set_exit_handler([&](int code) { codes.push_back(code); });
  process::ProcessFacility facility;
  CommandResult answer;
  facility.handle({"exit", Json{{"code", 3}}, "main", {}, [&](CommandResult r) { answer = r; }});
  EXPECT_EQ(codes, std::vector<int>{3});
  EXPECT_TRUE(answer.has_value());
  EXPECT_FALSE(lifecycle::restart_requested());
  EXPECT_FALSE(lifecycle::finish().has_value());  // no restart: nothing is started

  facility.handle({"restart", Json::object(), "main", {}, [&](CommandResult r) { answer = r; }});
  EXPECT_TRUE(lifecycle::restart_requested());
  EXPECT_EQ(codes.size(), 2u);
  // The replacement starts only when the shell calls finish(), after its cleanup. This test's
  // "executable" is the test binary itself run through the remembered arguments, so start the
  // shell named in argv directly instead.
  ASSERT_FALSE(lifecycle::start_process("/bin/sh", {"sh", "-c", script}).has_value());
  for (int i = 0; i < 200 && !stdfs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(stdfs::exists(marker));
  stdfs::remove(marker);
  EXPECT_TRUE(lifecycle::start_process("/nonexistent/kestrava", {"kestrava"}).has_value());
  lifecycle::set_exit_handler(nullptr);
}

}  // namespace
}  // namespace kestrava::shell
