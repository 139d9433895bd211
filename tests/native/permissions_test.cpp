#include <gtest/gtest.h>

#include <algorithm>

#include "main/permissions.h"

namespace kestrava::permissions {
namespace {

struct AclCase {
  const char* key;
  const char* window;
  bool allowed;
  std::vector<std::string> scope;
};

class AclTable : public ::testing::TestWithParam<AclCase> {};

TEST_P(AclTable, MatchesTheSet) {
  const auto& c = GetParam();
  auto verdict = check(c.key, c.window);
  EXPECT_EQ(verdict.allowed, c.allowed) << c.key << " from " << c.window;
  EXPECT_EQ(verdict.scope.allow, c.scope) << c.key;
  EXPECT_TRUE(verdict.scope.deny.empty());
}

const std::vector<std::string> kEvery{"**"};
const std::vector<std::string> kNone{};
const std::vector<std::string> kOpener{"mailto:*", "tel:*", "http://*", "https://*"};

INSTANTIATE_TEST_SUITE_P(
    Permissions, AclTable,
    ::testing::Values(
        // Allowed without a scope.
        AclCase{"plugin:sql|load", "main", true, kNone},
        AclCase{"plugin:sql|close", "main", true, kNone},
        AclCase{"plugin:dialog|confirm", "main", true, kNone},
        AclCase{"plugin:clipboard-manager|write_text", "main", true, kNone},
        AclCase{"plugin:updater|download_and_install", "main", true, kNone},
        AclCase{"plugin:process|restart", "main", true, kNone},
        AclCase{"plugin:window-state|save_window_state", "main", true, kNone},
        AclCase{"plugin:log|log", "main", true, kNone},
        AclCase{"plugin:menu|set_as_windows_menu_for_nsapp", "main", true, kNone},
        AclCase{"plugin:tray|set_temp_dir_path", "main", true, kNone},
        AclCase{"plugin:window|internal_toggle_maximize", "main", true, kNone},
        AclCase{"plugin:app|shell_version", "main", true, kNone},
        AclCase{"plugin:event|emit_to", "main", true, kNone},
        AclCase{"plugin:resources|close", "main", true, kNone},
        AclCase{"plugin:fs|read_file", "main", true, kNone},
        AclCase{"plugin:fs|exists", "main", true, kNone},
        AclCase{"plugin:fs|read_dir", "main", true, kNone},
        // Scoped: the union of the entries' scopes.
        AclCase{"plugin:fs|read_text_file", "main", true, kEvery},
        AclCase{"plugin:fs|open", "main", true, kEvery},
        AclCase{"plugin:fs|write", "main", true, kEvery},
        AclCase{"plugin:fs|write_file", "main", true, kEvery},
        AclCase{"plugin:fs|write_text_file", "main", true, kEvery},
        // The opener's global scope.
        AclCase{"plugin:opener|open_url", "main", true, kOpener},
        AclCase{"plugin:opener|reveal_item_in_dir", "main", true, kOpener},
        // Refused: not in the set.
        AclCase{"plugin:fs|remove", "main", false, kNone},
        AclCase{"plugin:fs|rename", "main", false, kNone},
        AclCase{"plugin:fs|stat", "main", false, kNone},
        AclCase{"plugin:fs|watch", "main", false, kNone},
        AclCase{"plugin:clipboard-manager|clear", "main", false, kNone},
        AclCase{"plugin:clipboard-manager|read_image", "main", false, kNone},
        AclCase{"plugin:clipboard-manager|write_html", "main", false, kNone},
        AclCase{"plugin:opener|open_path", "main", false, kNone},
        AclCase{"plugin:window|set_title", "main", false, kNone},
        AclCase{"plugin:window|close", "main", false, kNone},
        AclCase{"plugin:sql|LOAD", "main", false, kNone},
        AclCase{"plugin:sql|load ", "main", false, kNone},
        // Unknown facility, malformed keys, own-command names.
        AclCase{"plugin:shell|execute", "main", false, kNone},
        AclCase{"plugin:sql", "main", false, kNone},
        AclCase{"sql|load", "main", false, kNone},
        AclCase{"get_track", "main", false, kNone},
        // Another window gets nothing.
        AclCase{"plugin:sql|load", "other", false, kNone},
        AclCase{"plugin:fs|read_text_file", "", false, kNone}));

TEST(Permissions, AllowsExactlyTheListedCommands) {
  auto keys = allowed_keys();
  EXPECT_EQ(keys.size(), 7u + 4 + 5 + 22 + 8 + 1 + 11 + 4 + 26 + 2 + 5 + 12 + 1 + 2 + 2 + 4 + 4 + 3);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "duplicate key";
  for (const auto& key : keys) EXPECT_TRUE(check(key, "main").allowed) << key;
}

TEST(Permissions, RefusalNamesTheKey) {
  EXPECT_EQ(refusal_text("plugin:fs|remove"), "Command plugin:fs|remove not allowed by ACL");
}

}  // namespace
}  // namespace kestrava::permissions
