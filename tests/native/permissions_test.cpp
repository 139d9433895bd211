/*
 * Tests the permission table that decides which command keys a window may call and with what
 * scope. check takes a key of the form plugin:facility|command plus a window label, and returns a
 * verdict holding an allowed flag and allow and deny scope lists. AclTable runs check over a
 * parameterised list of cases covering granted, scoped, refused and malformed keys. A hand-written
 * sorted list is compared with allowed_keys so that a command added or lost is noticed, and a last
 * test pins the wording of the refusal text.
 */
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

// TestWithParam turns each AclCase below into its own test instance, so a failure names the case.
class AclTable : public ::testing::TestWithParam<AclCase> {};

TEST_P(AclTable, MatchesTheSet) {
  const auto& c = GetParam();
  auto verdict = check(c.key, c.window);
  EXPECT_EQ(verdict.allowed, c.allowed) << c.key << " from " << c.window;
  EXPECT_EQ(verdict.scope.allow, c.scope) << c.key;
  EXPECT_TRUE(verdict.scope.deny.empty());
}

// kNone, the empty list, is also what refused keys must carry, so a refusal never returns a scope.
// kEvery holds the single pattern "**", and kOpener holds the four patterns both opener commands
// share.
const std::vector<std::string> kEvery{"**"};
const std::vector<std::string> kNone{};
const std::vector<std::string> kOpener{"mailto:*", "tel:*", "http://*", "https://*"};

// Matching is exact: "plugin:sql|LOAD" and "plugin:sql|load " with a trailing blank are refused
// though "plugin:sql|load" is allowed. Keys missing the command, missing the "plugin:" prefix, or
// naming a bare command are refused too, and so are the window labels "other" and "" even for
// allowed keys. fs reads such as read_file carry no scope, while read_text_file and the writes
// carry kEvery.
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

// Written out by hand, not derived from the table, so a misspelt or missing command fails here.
const std::vector<std::string> kExpectedKeys{
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name",
    "plugin:app|register_listener", "plugin:app|remove_listener", "plugin:app|shell_version",
    "plugin:app|version", "plugin:clipboard-manager|read_text",
    "plugin:clipboard-manager|write_text", "plugin:dialog|ask", "plugin:dialog|confirm",
    "plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save", "plugin:event|emit",
    "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten", "plugin:fs|exists",
    "plugin:fs|mkdir", "plugin:fs|open", "plugin:fs|read", "plugin:fs|read_dir",
    "plugin:fs|read_file", "plugin:fs|read_text_file", "plugin:fs|read_text_file_lines",
    "plugin:fs|read_text_file_lines_next", "plugin:fs|write", "plugin:fs|write_file",
    "plugin:fs|write_text_file", "plugin:image|from_bytes", "plugin:image|from_path",
    "plugin:image|new", "plugin:image|rgba", "plugin:image|size", "plugin:log|log",
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new",
    "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at",
    "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
    "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir", "plugin:path|basename",
    "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute", "plugin:path|join",
    "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
    "plugin:process|exit", "plugin:process|restart", "plugin:resources|close", "plugin:sql|close",
    "plugin:sql|execute", "plugin:sql|load", "plugin:sql|select", "plugin:tray|get_by_id",
    "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title", "plugin:tray|set_tooltip", "plugin:tray|set_visible",
    "plugin:updater|check", "plugin:updater|download", "plugin:updater|download_and_install",
    "plugin:updater|install", "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools", "plugin:webview|webview_position",
    "plugin:webview|webview_size", "plugin:window-state|filename",
    "plugin:window-state|restore_state", "plugin:window-state|save_window_state",
    "plugin:window|available_monitors", "plugin:window|current_monitor",
    "plugin:window|cursor_position", "plugin:window|get_all_windows",
    "plugin:window|inner_position", "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
    "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled",
    "plugin:window|is_focused", "plugin:window|is_fullscreen", "plugin:window|is_maximizable",
    "plugin:window|is_maximized", "plugin:window|is_minimizable", "plugin:window|is_minimized",
    "plugin:window|is_resizable", "plugin:window|is_visible", "plugin:window|monitor_from_point",
    "plugin:window|outer_position", "plugin:window|outer_size", "plugin:window|primary_monitor",
    "plugin:window|scale_factor", "plugin:window|theme", "plugin:window|title",
};

// allowed_keys may come in any order, so it is sorted first. kExpectedKeys must therefore stay in
// byte order; "plugin:window-state|..." precedes "plugin:window|..." because '-' sorts before '|'.
// The loop then confirms check grants every listed key to main, tying the list to the verdicts.
TEST(Permissions, AllowsExactlyTheListedCommands) {
  auto keys = allowed_keys();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, kExpectedKeys);
  for (const auto& key : kExpectedKeys) EXPECT_TRUE(check(key, "main").allowed) << key;
}

// The refusal text embeds the key as given between "Command" and "not allowed by ACL".
TEST(Permissions, RefusalNamesTheKey) {
  EXPECT_EQ(refusal_text("plugin:fs|remove"), "Command plugin:fs|remove not allowed by ACL");
}

}  // namespace
}  // namespace kestrava::permissions
