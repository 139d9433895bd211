#include "shell/facilities/sql/database_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
  std::filesystem::create_directories(folder.parent_path(), error);
  for (auto dir = folder; ; ) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return system_error("cannot create the folder", dir);
    if (::chmod(dir.c_str(), 0700) != 0) return system_error("cannot protect the folder", dir);
    if (dir == parent) break;
    auto rel = parent.lexically_relative(dir);
    if (rel.empty() || *rel.begin() == "..") break;
    dir /= *rel.begin();
  }
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return system_error("cannot open the database file", file);
  const int rc = ::fchmod(fd, 0600);
  ::close(fd);
  if (rc != 0) return system_error("cannot protect the database file", file);
  return {};
}

}  // namespace kestrava::shell::sql
