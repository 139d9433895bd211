/*
 * Decides whether a front-end call to a facility command is allowed and which path or address
 * patterns it may use. A fixed table lists the allowed commands per facility. index() turns it
 * once into a map keyed "plugin:FACILITY|COMMAND", and check() looks a key up for a window,
 * collecting the allow patterns of the entry's scopes plus, for the opener, its URL patterns.
 * allowed_keys() lists the same keys in table order, and refusal_text() words a refusal.
 */
#include "main/permissions.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>

namespace kestrava::permissions {
namespace {

constexpr std::string_view kMainWindow = "main";

// The three scope objects of the set; each allows every path and denies none.
enum class ScopeId { none = 0, read_text_any = 1, write_any = 2, write_text_any = 3 };

// The three non-none scope ids share one list, so they differ only in which commands carry them;
// none contributes nothing.
const std::vector<std::string>& scope_allow(ScopeId id) {
  static const std::vector<std::string> every_path{"**"};
  static const std::vector<std::string> nothing;
  return id == ScopeId::none ? nothing : every_path;
}

struct Entry {
  std::string_view command;
  std::vector<ScopeId> scopes;  // one per entry of the command; ScopeId::none for an unscoped one
};

struct FacilityRow {
  std::string_view facility;
  std::vector<Entry> commands;
};

// An unscoped command still has one scope entry, carrying ScopeId::none.
Entry plain(std::string_view command) { return {command, {ScopeId::none}}; }

std::vector<Entry> plain_all(std::initializer_list<std::string_view> commands) {
  std::vector<Entry> out;
  for (auto c : commands) out.push_back(plain(c));
  return out;
}

// The allowed commands, by facility, every entry bound to the window "main". The first nine rows
// are the shell's default set for a window; the program uses few of them but all are allowed.
const std::vector<FacilityRow>& table() {
  // Built on first use and initialised once, even if several threads call first at the same time.
  // The rows are never changed afterwards, so pointers into them stay valid.
  static const std::vector<FacilityRow> rows = [] {
    std::vector<FacilityRow> t;
    t.push_back({"app", plain_all({"bundle_type", "identifier", "name", "register_listener",
                                   "remove_listener", "version", "shell_version"})});
    t.push_back({"event", plain_all({"emit", "emit_to", "listen", "unlisten"})});
    t.push_back({"image", plain_all({"from_bytes", "from_path", "new", "rgba", "size"})});
    t.push_back({"menu", plain_all({"append", "create_default", "get", "insert", "is_checked",
                                    "is_enabled", "items", "new", "popup", "prepend", "remove",
                                    "remove_at", "set_accelerator", "set_as_app_menu",
                                    "set_as_help_menu_for_nsapp", "set_as_window_menu",
                                    "set_as_windows_menu_for_nsapp", "set_checked",
                                    "set_enabled", "set_icon", "set_text", "text"})});
    t.push_back({"path", plain_all({"basename", "dirname", "extname", "is_absolute", "join",
                                    "normalize", "resolve", "resolve_directory"})});
    t.push_back({"resources", plain_all({"close"})});
    t.push_back({"tray", plain_all({"get_by_id", "new", "remove_by_id", "set_icon",
                                    "set_icon_as_template", "set_menu",
                                    "set_show_menu_on_left_click", "set_temp_dir_path",
                                    "set_title", "set_tooltip", "set_visible"})});
    t.push_back({"webview", plain_all({"get_all_webviews", "internal_toggle_devtools",
                                       "webview_position", "webview_size"})});
    t.push_back({"window",
                 plain_all({"available_monitors", "current_monitor", "cursor_position",
                            "get_all_windows", "inner_position", "inner_size",
                            "internal_toggle_maximize", "is_always_on_top", "is_closable",
                            "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
                            "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
                            "is_resizable", "is_visible", "monitor_from_point", "outer_position",
                            "outer_size", "primary_monitor", "scale_factor", "theme", "title"})});
    t.push_back({"clipboard-manager", plain_all({"read_text", "write_text"})});
    t.push_back({"dialog", plain_all({"ask", "confirm", "message", "open", "save"})});
    // fs is the only row with scoped entries. "read_text_file" and "write" each have an unscoped
    // entry and a scoped one, while "open", "write_file" and "write_text_file" each have one
    // scoped entry.
    t.push_back({"fs",
                 {plain("exists"),
                  plain("mkdir"),
                  {"open", {ScopeId::write_any}},
                  plain("read"),
                  plain("read_dir"),
                  plain("read_file"),
                  {"read_text_file", {ScopeId::none, ScopeId::read_text_any}},
                  plain("read_text_file_lines"),
                  plain("read_text_file_lines_next"),
                  {"write", {ScopeId::none, ScopeId::write_any}},
                  {"write_file", {ScopeId::write_any}},
                  {"write_text_file", {ScopeId::write_text_any}}}});
    t.push_back({"log", plain_all({"log"})});
    t.push_back({"opener", plain_all({"open_url", "reveal_item_in_dir"})});
    t.push_back({"process", plain_all({"exit", "restart"})});
    t.push_back({"sql", plain_all({"load", "execute", "select", "close"})});
    t.push_back({"updater", plain_all({"check", "download", "download_and_install", "install"})});
    t.push_back({"window-state", plain_all({"filename", "restore_state", "save_window_state"})});
    return t;
  }();
  return rows;
}

struct Resolved {
  std::string_view facility;
  const Entry* entry;
};

// Key → entry, built once from the table.
const std::map<std::string, Resolved, std::less<>>& index() {
  // The Resolved entries point into table()'s static rows, which are never modified. std::less<>
  // lets check() find a string_view key without building a std::string. Keys stay distinct across
  // facilities because the facility is part of the key, e.g. "plugin:menu|new" and
  // "plugin:tray|new".
  static const auto built = [] {
    std::map<std::string, Resolved, std::less<>> out;
    for (const auto& row : table())
      for (const auto& entry : row.commands)
        out.emplace("plugin:" + std::string(row.facility) + "|" + std::string(entry.command),
                    Resolved{row.facility, &entry});
    return out;
  }();
  return built;
}

// A linear search keeps the first copy and the order of arrival; the lists here hold at most a
// handful of patterns.
void add_unique(std::vector<std::string>& into, const std::vector<std::string>& patterns) {
  for (const auto& p : patterns)
    if (std::find(into.begin(), into.end(), p) == into.end()) into.push_back(p);
}

}  // namespace

const std::vector<std::string>& opener_url_patterns() {
  static const std::vector<std::string> patterns{"mailto:*", "tel:*", "http://*", "https://*"};
  return patterns;
}

// A window other than "main", or a key not in the table, gets the Verdict as default-constructed.
// Example: "plugin:fs|write" from "main" is allowed with scopes none and write_any, giving allow
// ["**"]. "plugin:opener|open_url" gets no scope patterns but the four URL patterns.
Verdict check(std::string_view key, std::string_view window_label) {
  Verdict verdict;
  if (window_label != kMainWindow) return verdict;
  const auto& idx = index();
  auto it = idx.find(key);
  if (it == idx.end()) return verdict;
  verdict.allowed = true;
  for (ScopeId scope : it->second.entry->scopes) add_unique(verdict.scope.allow, scope_allow(scope));
  // Global scopes: the file system's is empty; the opener's lists the addresses it may open.
  if (it->second.facility == "opener") add_unique(verdict.scope.allow, opener_url_patterns());
  return verdict;
}

std::string refusal_text(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

// Builds the keys afresh on each call, in table order; they are the same strings index() is keyed
// by.
std::vector<std::string> allowed_keys() {
  std::vector<std::string> keys;
  for (const auto& row : table())
    for (const auto& entry : row.commands)
      keys.push_back("plugin:" + std::string(row.facility) + "|" + std::string(entry.command));
  return keys;
}

}  // namespace kestrava::permissions
