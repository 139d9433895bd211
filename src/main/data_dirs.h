#pragma once
// Where the application keeps its files on this machine.
#include <filesystem>

namespace kestrava {

struct DataDirs {
  std::filesystem::path roaming;  // database, ".window-state.json"
  std::filesystem::path local;    // logs, the browser view's storage
  std::filesystem::path cache;    // the browser view's cache
  std::filesystem::path logs() const { return local / "logs"; }
};

// $XDG_CONFIG_HOME, $XDG_DATA_HOME and $XDG_CACHE_HOME (defaults ~/.config, ~/.local/share,
// ~/.cache), each followed by the identifier. Nothing is created here.
DataDirs data_dirs();

// $XDG_RUNTIME_DIR, or the temporary folder when it is not set.
std::filesystem::path runtime_dir();

}  // namespace kestrava
