/*
 * Caches /proc/self/exe's target at the first call; if the link cannot be read, an empty path.
 */
#include "shell/executable.h"


namespace kestrava::shell {

std::filesystem::path installed_executable() {
  static const std::filesystem::path path = [] {
    std::error_code error;
    auto p = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : p;
  }();
  return path;
}

}  // namespace kestrava::shell
