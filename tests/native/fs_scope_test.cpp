#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "main/permissions.h"
#include "shell/facilities/fs/fs_scope.h"

namespace kestrava::shell::fs {
namespace {

namespace stdfs = std::filesystem;

struct GlobCase {
  const char* pattern;
  const char* text;
  bool path_match;
  bool url_match;
};

class Globs : public ::testing::TestWithParam<GlobCase> {};

TEST_P(Globs, MatchWholeTexts) {
  const auto& c = GetParam();
  EXPECT_EQ(glob_match(c.pattern, c.text, true), c.path_match) << c.pattern << " ~ " << c.text;
  EXPECT_EQ(glob_match(c.pattern, c.text, false), c.url_match) << c.pattern << " ~ " << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    FsScope, Globs,
    ::testing::Values(GlobCase{"**", "/home/u/a.png", true, true},
                      GlobCase{"**", "/", true, true},
                      GlobCase{"/home/*", "/home/u", true, true},
                      GlobCase{"/home/*", "/home/u/a.png", false, true},
                      GlobCase{"/home/**", "/home/u/a.png", true, true},
                      GlobCase{"/home/**/*.png", "/home/a.png", true, false},
                      GlobCase{"/home/**/*.png", "/home/u/v/a.png", true, true},
                      GlobCase{"/home/**/*.png", "/home/u/v/a.jpg", false, false},
                      GlobCase{"/tmp/?.txt", "/tmp/a.txt", true, true},
                      GlobCase{"/tmp/?.txt", "/tmp/ab.txt", false, false},
                      GlobCase{"https://*", "https://example.com/a/b?c=d", false, true},
                      GlobCase{"https://*", "http://example.com", false, false},
                      GlobCase{"mailto:*", "mailto:someone@example.com", true, true},
                      GlobCase{"mailto:*", "file:///etc/passwd", false, false},
                      GlobCase{"", "", true, true},
                      GlobCase{"", "x", false, false}));

class ScopeDecisions : public ::testing::Test {
 protected:
  void SetUp() override {
    root = stdfs::temp_directory_path() / ("kst-scope-" + std::to_string(::getpid()));
    stdfs::remove_all(root);
    stdfs::create_directories(root / "picked-dir" / "inner");
    stdfs::create_directories(root / "elsewhere");
    for (auto p : {"picked.png", "other.png", "picked-dir/a.txt", "picked-dir/inner/b.txt",
                   "elsewhere/secret.txt"})
      std::ofstream(root / p) << "x";
  }
  void TearDown() override { stdfs::remove_all(root); }

  stdfs::path root;
  AdmittedPaths admitted;
};

TEST_F(ScopeDecisions, UnscopedCommandsReachOnlyPickedPaths) {
  const auto verdict = permissions::check("plugin:fs|read_file", "main");
  ASSERT_TRUE(verdict.allowed);
  EXPECT_FALSE(path_allowed(verdict.scope, admitted, root / "picked.png"));

  admitted.admit_file(root / "picked.png");
  EXPECT_TRUE(path_allowed(verdict.scope, admitted, root / "picked.png"));
  EXPECT_FALSE(path_allowed(verdict.scope, admitted, root / "other.png"));
  // Another spelling of the same file is the same file; a way around it is not.
  EXPECT_TRUE(path_allowed(verdict.scope, admitted, root / "elsewhere" / ".." / "picked.png"));
  EXPECT_FALSE(path_allowed(verdict.scope, admitted, root / "picked.png" / ".." / "other.png"));
}

TEST_F(ScopeDecisions, EveryPathScopeReachesEverything) {
  const auto verdict = permissions::check("plugin:fs|read_text_file", "main");
  EXPECT_TRUE(path_allowed(verdict.scope, admitted, root / "other.png"));
  EXPECT_TRUE(path_allowed(verdict.scope, admitted, "/etc/hostname"));
  EXPECT_FALSE(path_allowed(verdict.scope, admitted, ""));
}

TEST_F(ScopeDecisions, PickedFoldersAdmitTheirContents) {
  const auto scope = permissions::check("plugin:fs|read_dir", "main").scope;
  admitted.admit_directory(root / "picked-dir", false);
  EXPECT_TRUE(path_allowed(scope, admitted, root / "picked-dir"));
  EXPECT_TRUE(path_allowed(scope, admitted, root / "picked-dir" / "a.txt"));
  EXPECT_FALSE(path_allowed(scope, admitted, root / "picked-dir" / "inner" / "b.txt"));
  EXPECT_FALSE(path_allowed(scope, admitted, root / "picked-dir" / ".." / "elsewhere" / "secret.txt"));

  admitted.admit_directory(root / "picked-dir", true);
  EXPECT_TRUE(path_allowed(scope, admitted, root / "picked-dir" / "inner" / "b.txt"));
  EXPECT_FALSE(path_allowed(scope, admitted, root / "picked-dir-sibling"));
}

TEST_F(ScopeDecisions, LinksOutOfAPickedFolderAreFollowed) {
  const auto scope = permissions::check("plugin:fs|read_file", "main").scope;
  admitted.admit_directory(root / "picked-dir", true);
  stdfs::create_symlink(root / "elsewhere" / "secret.txt", root / "picked-dir" / "link.txt");
  EXPECT_FALSE(path_allowed(scope, admitted, root / "picked-dir" / "link.txt"));
}

TEST_F(ScopeDecisions, DeniedPatternsWin) {
  PathScope scope{{"**"}, {"**/elsewhere/**"}};
  EXPECT_TRUE(path_allowed(scope, admitted, root / "other.png"));
  EXPECT_FALSE(path_allowed(scope, admitted, root / "elsewhere" / "secret.txt"));
}

TEST_F(ScopeDecisions, AdmittingWhileCheckingIsSafe) {
  const auto scope = permissions::check("plugin:fs|exists", "main").scope;
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) admitted.admit_file(root / ("f" + std::to_string(i)));
  });
  for (int i = 0; i < 200; ++i) path_allowed(scope, admitted, root / "picked.png");
  writer.join();
  EXPECT_TRUE(path_allowed(scope, admitted, root / "f199"));
}

TEST(ForbiddenPath, KeepsThePathAsSent) {
  EXPECT_EQ(forbidden_path_text("/tmp/../x"), "forbidden path: /tmp/../x");
}

}  // namespace
}  // namespace kestrava::shell::fs
