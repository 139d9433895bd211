/*
 * Resolves the per-user folders from the environment. The home folder is $HOME when set and
 * non-empty, else the password entry of the real user, else "/". Config, data and cache homes take
 * their XDG variable only when it starts with '/', else a fixed folder under home. The roaming and
 * local folders append kIdentifier to the config and data homes.
 */
#include "shell/app_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace kestrava::shell {
namespace {

std::filesystem::path xdg(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // Relative values are invalid by the base-directory rules and are ignored.
  if (value != nullptr && value[0] == '/') return value;
  return home_folder() / fallback;
}

}  // namespace

std::filesystem::path home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
    return entry->pw_dir;
  return "/";
}

std::filesystem::path config_home() { return xdg("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path data_home() { return xdg("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path cache_home() { return xdg("XDG_CACHE_HOME", ".cache"); }

std::filesystem::path roaming_folder() { return config_home() / kIdentifier; }
std::filesystem::path local_folder() { return data_home() / kIdentifier; }

}  // namespace kestrava::shell
