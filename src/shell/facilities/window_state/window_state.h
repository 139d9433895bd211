#pragma once
// Window geometry and flags kept across runs in ".window-state.json": per window label the size,
// position, maximised, visible, decorated and full-screen state (all six kept).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "shell/host.h"

namespace kestrava::window_state {

inline constexpr const char* kFileName = ".window-state.json";

using States = std::map<std::string, shell::WindowState, std::less<>>;

// A real file holds one entry per window (the application has one, "main") and a few hundred
// bytes; anything far past that is not this application's and is not read.
inline constexpr std::uint64_t kMaxFileBytes = 1024 * 1024;
inline constexpr std::size_t kMaxEntries = 64;

// Entries that are not complete and sane (a positive size, whole numbers, booleans) are left
// out, so a damaged entry leaves the configured geometry in force.
States parse(std::string_view text);
std::string serialize(const States& states);

// A missing or unreadable file gives no entries, and so does one that is not a regular file, is
// larger than kMaxFileBytes or holds more than kMaxEntries entries (each refusal is logged).
States load(const std::filesystem::path& file);
// Writes through a temporary file ("<file>.tmp<pid>") and a rename, so a crash never leaves half
// a file; the temporary file is removed whenever the write fails.
bool save(const std::filesystem::path& file, const States& states);
// Removes the temporary files a crashed run left beside `file`.
void remove_stale_temporaries(const std::filesystem::path& file);

}  // namespace kestrava::window_state
