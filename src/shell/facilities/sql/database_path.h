#pragma once
// Where a database URL of the page lives: "sqlite:NAME" is the file NAME in the application's
// roaming folder; "sqlite::memory:" is a private in-memory database.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrava::shell::sql {

inline constexpr std::string_view kMemory = ":memory:";

// The file behind a URL, or the refusal text. Names that would leave the folder (absolute paths,
// "..") are refused.
std::expected<std::filesystem::path, std::string> database_file(std::string_view url,
                                                                const std::filesystem::path& folder);

// Creates the folder (0700) and the file (0600) when missing, and makes both private to the user
// when they already exist. SQLite opens the file and its companions ("-wal", "-shm", "-journal")
// itself, and would wait without end on a FIFO: each must be a regular file (or be missing), or
// the database is refused with "cannot open the database file PATH: PATH is not a regular file".
std::expected<void, std::string> prepare_private_file(const std::filesystem::path& file,
                                                      const std::filesystem::path& folder);

}  // namespace kestrava::shell::sql
