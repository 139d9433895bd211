#pragma once
// Window geometry and flags kept across runs in ".window-state.json": per window label the size,
// position, maximised, visible, decorated and full-screen state (all six kept).
#include <filesystem>
#include <map>
#include <string>

#include "shell/host.h"

namespace kestrava::window_state {

inline constexpr const char* kFileName = ".window-state.json";

using States = std::map<std::string, shell::WindowState, std::less<>>;

// Entries that are not complete and sane (a positive size, whole numbers, booleans) are left
// out, so a damaged entry leaves the configured geometry in force.
States parse(std::string_view text);
std::string serialize(const States& states);

// A missing or unreadable file gives no entries.
States load(const std::filesystem::path& file);
// Writes through a temporary file and a rename, so a crash never leaves half a file.
bool save(const std::filesystem::path& file, const States& states);

}  // namespace kestrava::window_state
