#pragma once
// The application's identity and its per-user folders on Linux.
#include <filesystem>
#include <string_view>

namespace kestrava::shell {

inline constexpr std::string_view kProductName = "Kestrava";
inline constexpr std::string_view kIdentifier = "com.durmelin.kestrava";
inline constexpr std::string_view kAppVersion = KESTRAVA_VERSION;

// The user's home folder ($HOME, else the password database).
std::filesystem::path home_folder();
// $XDG_CONFIG_HOME (absolute only), else ~/.config.
std::filesystem::path config_home();
// $XDG_DATA_HOME (absolute only), else ~/.local/share.
std::filesystem::path data_home();
// $XDG_CACHE_HOME (absolute only), else ~/.cache.
std::filesystem::path cache_home();

// Roaming folder: the database and the window-state file.
std::filesystem::path roaming_folder();
// Local folder: logs and the browser view's storage.
std::filesystem::path local_folder();

}  // namespace kestrava::shell
