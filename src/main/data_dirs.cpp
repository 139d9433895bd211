#include "main/data_dirs.h"

#include <cstdlib>
#include <string>

#include "main/app_identity.h"

namespace kestrava {
namespace {

std::filesystem::path home() {
  const char* value = std::getenv("HOME");
  return value != nullptr && *value != '\0' ? std::filesystem::path(value)
                                            : std::filesystem::temp_directory_path();
}

// XDG base directories must be absolute; a relative value is ignored as the XDG base-directory rules require.
std::filesystem::path xdg(const char* variable, const std::filesystem::path& fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && *value == '/') return value;
  return fallback;
}

}  // namespace

DataDirs data_dirs() {
  const std::string id(identity::kIdentifier);
  return {xdg("XDG_CONFIG_HOME", home() / ".config") / id,
          xdg("XDG_DATA_HOME", home() / ".local" / "share") / id,
          xdg("XDG_CACHE_HOME", home() / ".cache") / id};
}

std::filesystem::path runtime_dir() {
  return xdg("XDG_RUNTIME_DIR", std::filesystem::temp_directory_path());
}

}  // namespace kestrava
