/*
 * Turns a sqlite: address into a file inside the application folder and readies it so only this
 * user can reach it. database_file refuses other schemes, absolute paths and any ".." part, and
 * lets the in-memory name through unchanged. prepare_private_file then creates and restricts each
 * folder from the application folder down, opens the file without following links, narrows its
 * mode, and checks SQLite's companion files.
 */
#include "shell/facilities/sql/database_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "net/local_file.h"

namespace kestrava::shell::sql {

std::expected<std::filesystem::path, std::string> database_file(
    std::string_view url, const std::filesystem::path& folder) {
  constexpr std::string_view scheme = "sqlite:";
  if (!url.starts_with(scheme))
    return std::unexpected("unsupported database url " + std::string(url) +
                           " (only sqlite: databases are available)");
  std::string_view name = url.substr(scheme.size());
  if (name == kMemory) return std::filesystem::path(kMemory);
  std::filesystem::path relative(name);
  if (name.empty() || relative.is_absolute() || relative.has_root_name())
    return std::unexpected("invalid database path " + std::string(url) +
                           ": give a file name inside the application folder");
  // Checked part by part, so "a/../b" is refused even though it stays inside; "sqlite:data/app.db"
  // gives <folder>/data/app.db.
  for (const auto& part : relative)
    if (part == "..")
      return std::unexpected("invalid database path " + std::string(url) +
                             ": give a file name inside the application folder");
  return folder / relative;
}

std::expected<void, std::string> prepare_private_file(const std::filesystem::path& file,
                                                      const std::filesystem::path& folder) {
  auto system_error = [](const std::string& what, const std::filesystem::path& where) {
    return std::unexpected(what + " " + where.string() + ": " + std::strerror(errno));
  };
  // Every folder from the application folder down to the file's is the application's own.
  std::error_code error;
  const auto parent = file.parent_path();
  // Its error is ignored; a folder still missing makes the mkdir below report it.
  std::filesystem::create_directories(folder.parent_path(), error);
  // With folder /d/app and file /d/app/x/y/db, this visits /d/app, /d/app/x and /d/app/x/y, making
  // each one 0700 and narrowing any that already existed.
  for (auto dir = folder; ; ) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return system_error("cannot create the folder", dir);
    if (::chmod(dir.c_str(), 0700) != 0) return system_error("cannot protect the folder", dir);
    if (dir == parent) break;
    auto rel = parent.lexically_relative(dir);
    // Stops when the file's folder is not below the application folder.
    if (rel.empty() || *rel.begin() == "..") break;
    dir /= *rel.begin();
  }
  auto refused = [](const std::filesystem::path& where, const net::OpenFailure& failure) {
    return std::unexpected("cannot open the database file " + where.string() + ": " +
                           (failure.error != 0 ? net::system_text(failure.error) : failure.text));
  };
  auto opened = net::open_regular_file(
      file, net::OpenRequest{.read = true, .write = true, .create = true,
                             .links = net::Links::refuse, .mode = 0600});
  if (!opened) return refused(file, opened.error());
  // Narrowing through the open descriptor also covers a file that already existed with a wider
  // mode.
  if (auto rc = opened->set_mode(0600); !rc) {
    errno = rc.error();
    return system_error("cannot protect the database file", file);
  }
  // The companions SQLite opens on its own: checked on an open descriptor, never waited on.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    auto companion = file;
    companion += suffix;
    auto probe = net::open_regular_file(companion, net::kReadOwnFile);
    // Anything else (missing, unreadable) is left for SQLite to answer as it always has.
    if (!probe && (probe.error().error == 0 || probe.error().error == ELOOP))
      return std::unexpected("cannot open the database file " + companion.string() + ": " + probe.error().text);
  }
  return {};
}

}  // namespace kestrava::shell::sql
