#pragma once
// Which paths a file-system call may touch: the call's scope patterns (from the permission set)
// plus the paths the user picked in an open or save dialog during this run.
#include <filesystem>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "shell/facility.h"

namespace kestrava::shell::fs {

// Glob match of a whole text: "**" spans any characters, "*" and "?" stop at "/" when
// `separator_is_literal` (paths), and span everything otherwise (addresses).
bool glob_match(std::string_view pattern, std::string_view text, bool separator_is_literal = true);

// Absolute, lexically normal form of a path (relative paths are taken from the working folder),
// with symbolic links resolved as far as the path exists.
std::filesystem::path resolve_path(const std::filesystem::path& path);

// Paths admitted at run time by the dialogs. Shared by the dialog facility (writer, main thread)
// and the file-system facility (reader, any thread).
class AdmittedPaths {
 public:
  void admit_file(const std::filesystem::path& path);
  // A picked folder admits itself and, when recursive, everything below it.
  void admit_directory(const std::filesystem::path& path, bool recursive);
  bool admits(const std::filesystem::path& resolved) const;

 private:
  mutable std::shared_mutex mutex_;
  std::set<std::filesystem::path> files_;
  std::set<std::filesystem::path> folders_;
  std::set<std::filesystem::path> trees_;
};

// True when some allowed pattern or an admitted path reaches `path` and no denied pattern does.
bool path_allowed(const PathScope& scope, const AdmittedPaths& admitted,
                  const std::filesystem::path& path);

// "forbidden path: " + the path as the page sent it.
std::string forbidden_path_text(std::string_view path);

}  // namespace kestrava::shell::fs
