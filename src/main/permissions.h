#pragma once
// The permission set of the main window: which facility commands ("plugin:FACILITY|COMMAND") the
// page may call, with the path scopes each reaches. Own commands are never checked here.
#include <string>
#include <string_view>
#include <vector>

#include "shell/facility.h"

namespace kestrava::permissions {

struct Verdict {
  bool allowed = false;
  shell::PathScope scope;  // union of the matching entries' scopes and the facility's global scope
};

// `key` is the whole command name, e.g. "plugin:fs|read_text_file".
Verdict check(std::string_view key, std::string_view window_label);

// "Command " + key + " not allowed by ACL"
std::string refusal_text(std::string_view key);

// Every allowed command key, in table order (for tests and diagnostics).
std::vector<std::string> allowed_keys();

// The opener's global scope: the address patterns `open_url` may open.
const std::vector<std::string>& opener_url_patterns();

}  // namespace kestrava::permissions
