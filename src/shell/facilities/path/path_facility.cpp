/*
 * Answers the path facility's commands: text operations on paths (join, resolve, normalize,
 * dirname, basename, extname, is_absolute) and folder lookup by name. handle reads each command's
 * arguments through FacilityArgs, then either works the texts with std::filesystem or asks
 * base_directory, which draws on HOME, XDG variables, user-dirs.dirs and the application's data
 * folders. Every text answer goes through normal, so it comes back lexically normalised with no
 * trailing slash. A bad argument or unknown folder replies with fail and a message.
 */
#include "shell/facilities/path/path_facility.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "main/app_identity.h"
#include "main/data_dirs.h"
#include "net/local_file.h"
#include "shell/facilities/facility_args.h"
#include "shell/executable.h"

namespace kestrava::shell::path {
namespace {

namespace stdfs = std::filesystem;

// HOME is used only when it is set and not empty; otherwise the system temp folder stands in for
// it.
stdfs::path home_folder() {
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? stdfs::path(home) : stdfs::temp_directory_path();
}
// The application's folders sit right below the base folders they are named in.
stdfs::path config_home() { return data_dirs().roaming.parent_path(); }
stdfs::path data_home() { return data_dirs().local.parent_path(); }
stdfs::path cache_home() { return data_dirs().cache.parent_path(); }

// A real user-dirs.dirs holds a dozen short lines.
constexpr std::uint64_t kMaxUserDirsBytes = 64 * 1024;

// The user's named folders from user-dirs.dirs (XDG_DOWNLOAD_DIR="$HOME/Downloads"). A file that
// cannot be read as a small regular file (a FIFO, a link to a device) names no folder.
std::optional<stdfs::path> user_dir(std::string_view key) {
  // The file is read again on every lookup, so edits to it are seen without a restart.
  auto text = net::read_file(config_home() / "user-dirs.dirs", kMaxUserDirsBytes);
  if (!text) return std::nullopt;
  std::istringstream in(std::move(*text));
  std::string line;
  const std::string prefix = "XDG_" + std::string(key) + "_DIR=";
  while (std::getline(in, line)) {
    // Only the first line with the prefix counts; a later duplicate key is never reached.
    if (!line.starts_with(prefix)) continue;
    std::string value = line.substr(prefix.size());
    // Quotes are stripped only when both ends have one: "\"$HOME/Downloads\"" becomes
    // "$HOME/Downloads".
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With HOME=/home/u, "$HOME/Downloads" becomes "/home/u/Downloads".
    if (value.starts_with("$HOME")) value = home_folder().string() + value.substr(5);
    // An empty or relative value names no folder, and the search ends here instead of trying later
    // lines.
    if (value.empty() || value[0] != '/') return std::nullopt;
    return stdfs::path(value);
  }
  return std::nullopt;
}

// For example, key "DOWNLOAD" with no usable entry gives <home>/Downloads.
stdfs::path user_dir_or(std::string_view key, const char* fallback) {
  auto dir = user_dir(key);
  return dir ? *dir : home_folder() / fallback;
}

// Normal form of a path text; "." for an empty result, the trailing "/" kept off.
std::string normal(const stdfs::path& p) {
  // "a/b/../c/" normalises to "a/c/" and the loop trims it to "a/c"; "/" keeps its slash because
  // of the size check, and "" becomes ".".
  auto n = p.lexically_normal().string();
  while (n.size() > 1 && n.back() == '/') n.pop_back();
  return n.empty() ? "." : n;
}

// A list holding any non-text element fails the whole call rather than skipping that element.
std::expected<std::vector<std::string>, std::string> texts(const FacilityArgs& in, const char* key) {
  auto list = in.array_or_empty(key);
  if (!list) return std::unexpected(list.error());
  std::vector<std::string> out;
  for (const auto& v : *list) {
    if (!v.is_string()) return std::unexpected(in.invalid(key, "expected a list of texts"));
    out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

// User folders come from user-dirs.dirs with an English name under home as fallback; the
// application's names map onto data_dirs, with appConfig and appData sharing the roaming folder.
std::expected<stdfs::path, std::string> base_directory(std::string_view name) {
  if (name == "home") return home_folder();
  if (name == "desktop") return user_dir_or("DESKTOP", "Desktop");
  if (name == "document") return user_dir_or("DOCUMENTS", "Documents");
  if (name == "download") return user_dir_or("DOWNLOAD", "Downloads");
  if (name == "picture") return user_dir_or("PICTURES", "Pictures");
  if (name == "audio") return user_dir_or("MUSIC", "Music");
  if (name == "video") return user_dir_or("VIDEOS", "Videos");
  if (name == "public") return user_dir_or("PUBLICSHARE", "Public");
  if (name == "template") return user_dir_or("TEMPLATES", "Templates");
  if (name == "config") return config_home();
  if (name == "data" || name == "localData") return data_home();
  if (name == "cache") return cache_home();
  if (name == "font") return data_home() / "fonts";
  if (name == "temp") {
    std::error_code error;
    auto temp = stdfs::temp_directory_path(error);
    // When the system cannot name a temp folder, "/tmp" is used.
    return error ? stdfs::path("/tmp") : temp;
  }
  if (name == "runtime") {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute value is accepted; the runtime folder has no fallback.
    if (dir != nullptr && dir[0] == '/') return stdfs::path(dir);
    return std::unexpected(std::string("the runtime folder is not set (XDG_RUNTIME_DIR)"));
  }
  if (name == "executable" || name == "resource") {
    auto exe = installed_executable();
    if (exe.empty()) return std::unexpected(std::string("the executable's folder is unknown"));
    return exe.parent_path();
  }
  if (name == "appConfig" || name == "appData") return data_dirs().roaming;
  if (name == "appLocalData") return data_dirs().local;
  if (name == "appCache") return data_dirs().cache;
  if (name == "appLog") return data_dirs().logs();
  return std::unexpected("unknown folder name " + std::string(name));
}

void PathFacility::handle(FacilityCall call) {
  // The full command name goes in so argument errors name the command they came from.
  FacilityArgs in("plugin:path|" + call.command, call.args);
  const auto& c = call.command;
  auto reply_text = [&](const std::string& text) { call.reply(Json(text)); };

  if (c == "join" || c == "resolve") {
    auto parts = texts(in, "paths");
    if (!parts) return call.reply(fail(parts.error()));
    std::error_code no_cwd;
    // If the working directory cannot be read, current_path gives an empty path and the result
    // stays relative.
    stdfs::path joined = c == "resolve" ? stdfs::current_path(no_cwd) : stdfs::path();
    for (const auto& p : *parts) joined /= p;  // an absolute part starts afresh
    return reply_text(normal(joined));
  }
  if (c == "resolve_directory") {
    auto directory = in.text("directory");
    if (!directory) return call.reply(fail(directory.error()));
    auto base = base_directory(*directory);
    if (!base) return call.reply(fail(base.error()));
    auto sub = in.optional_text("path");
    if (!sub) return call.reply(fail(sub.error()));
    // A missing or empty "path" answers the base folder itself; otherwise "x/../y" under base B
    // gives "B/y".
    return reply_text(normal(sub->value_or("").empty() ? *base : *base / **sub));
  }
  // Every command past this point needs "path", so an unknown command without one fails on that
  // argument instead of reaching the "not found" reply.
  auto path = in.text("path");
  if (!path) return call.reply(fail(path.error()));
  const stdfs::path p(*path);
  if (c == "normalize") return reply_text(normal(p));
  if (c == "is_absolute") return call.reply(Json(p.is_absolute()));
  if (c == "dirname") {
    auto trimmed = stdfs::path(normal(p));
    // "a" has no parent and "/" is its own root, so both fail; "/a" gives "/".
    if (!trimmed.has_parent_path() || trimmed == trimmed.root_path())
      return call.reply(fail("the path " + *path + " has no parent folder"));
    return reply_text(trimmed.parent_path().string());
  }
  if (c == "basename") {
    auto name = stdfs::path(normal(p)).filename().string();
    if (name.empty() || name == "." || name == "/")
      return call.reply(fail("the path " + *path + " has no file name"));
    auto ext = in.optional_text("ext");
    if (!ext) return call.reply(fail(ext.error()));
    // The extension is cut only from a longer name: "a.txt" with ".txt" gives "a", while ".txt"
    // with ".txt" stays whole.
    if (*ext && !(*ext)->empty() && name.size() > (*ext)->size() && name.ends_with(**ext))
      name.resize(name.size() - (*ext)->size());
    return reply_text(name);
  }
  if (c == "extname") {
    auto ext = stdfs::path(normal(p)).extension().string();
    // An empty or bare "." extension fails; "a.tar.gz" gives "gz", and ".bashrc" counts as having
    // none.
    if (ext.size() <= 1) return call.reply(fail("the path " + *path + " has no extension"));
    return reply_text(ext.substr(1));
  }
  call.reply(fail("Command plugin:path|" + c + " not found"));
}

}  // namespace kestrava::shell::path
