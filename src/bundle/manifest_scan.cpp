/*
 * Pulls the package name, version code, version name and requested permissions out of manifest
 * text one line at a time. ManifestLineScanner::feed splits incoming bytes at line feeds and holds
 * a partial line in pending_ until its line feed arrives or finish runs. scan_line strips a
 * trailing carriage return, decodes non-ASCII lines lossily, and hands the line to
 * apply_line_rules. The rules find values with attribute_in; a later line overwrites the package
 * and version fields, while permissions accumulate through add_permission with de-duplication and
 * caps. Once a line reaches the cap, or finish has run, the scanner takes no more input.
 */
#include "bundle/manifest_scan.h"

#include <algorithm>
#include <cstring>

#include "net/http_client.h"
#include "storepages/unicode_text.h"

namespace kestrava::bundle {
namespace {

bool contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

bool is_ascii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// extract_attribute's value as a part of `line`, so that a line scan allocates nothing. On a
// line `cut` short by a cap, a value running to its end may be cut too, and gives nothing.
std::optional<std::string_view> attribute_in(std::string_view line, std::string_view name,
                                             bool cut) {
  // The three forms are tried in this order, and an empty value falls through to the next form;
  // for the line package="com.a", the pattern package=" matches and the value ends at the closing
  // quote, giving com.a.
  const std::string patterns[] = {std::string(name) + "=\"", std::string(name) + "='",
                                  std::string(name) + ":"};
  for (const auto& pattern : patterns) {
    const auto at = line.find(pattern);
    if (at == std::string_view::npos) continue;
    const auto start = at + pattern.size();
    // A value stops at the first line feed, blank or quote, so versionName="1.0 beta" gives only
    // 1.0.
    auto end = line.find_first_of("\n \"'", start);
    if (end == std::string_view::npos) {
      // With no terminator on a cut line, the value may have been truncated by the cap, so it is
      // dropped rather than taken partially.
      if (cut) return std::nullopt;
      end = line.size();
    }
    const auto value = text::trim_white_space(line.substr(start, end - start));
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> extract_attribute(std::string_view line, std::string_view name) {
  if (auto value = attribute_in(line, name, false)) return std::string(*value);
  return std::nullopt;
}

void apply_line_rules(std::string_view line, ManifestFields& fields, bool cut) {
  // The cheap substring tests come first, so most lines never build the pattern strings.
  if (contains(line, "package=") || contains(line, "package:")) {
    if (auto value = attribute_in(line, "package", cut)) fields.package_name = *value;
  }
  if (contains(line, "versionCode")) {
    if (auto value = attribute_in(line, "versionCode", cut)) fields.version_code = *value;
  }
  if (contains(line, "versionName")) {
    if (auto value = attribute_in(line, "versionName", cut)) fields.version_name = *value;
  }
  if (contains(line, "uses-permission")) {
    // The permission comes from the name attribute; in android:name="android.permission.INTERNET"
    // the pattern name=" matches inside android:name=", giving android.permission.INTERNET.
    if (auto value = attribute_in(line, "name", cut)) fields.add_permission(*value);
  }
}

void ManifestFields::add_permission(std::string_view name) {
  // Length is tested before the duplicate check, so an overlong name never enters the set and sets
  // the flag each time it appears.
  if (name.size() > kMaxPermissionBytes) {
    permissions_capped = true;
    return;
  }
  // A repeated name is ignored before the count cap is tested, so it neither uses a slot nor sets
  // the flag once the list is full.
  if (listed_permissions.contains(name)) return;
  if (permissions.size() >= kMaxPermissions) {
    permissions_capped = true;
    return;
  }
  listed_permissions.emplace(name);
  permissions.emplace_back(name);
}

void ManifestLineScanner::scan_line(std::string_view raw, bool cut) {
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  if (is_ascii(raw)) {
    apply_line_rules(raw, fields_, cut);
  } else {
    // A line feed is never part of a multi-byte sequence, so decoding line by line gives the same
    // text as decoding the whole entry first.
    apply_line_rules(net::lossy_utf8(raw), fields_, cut);
  }
}

bool ManifestLineScanner::feed(std::string_view bytes) {
  if (stopped_) return false;
  while (!bytes.empty()) {
    const void* hit = std::memchr(bytes.data(), '\n', bytes.size());
    const std::size_t segment =
        hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data()) : bytes.size();
    // A line of exactly the cap still passes. With 1,048,000 bytes pending and a 1,000-byte
    // segment, only 576 bytes are appended, which brings the line to the 1,048,576-byte cap, and
    // the line is scanned as cut.
    if (pending_.size() + segment > kMaxManifestLineBytes) {
      pending_.append(bytes.substr(0, kMaxManifestLineBytes - pending_.size()));
      scan_line(pending_, true);
      pending_.clear();
      stopped_ = true;
      return false;
    }
    if (!hit) {
      pending_.append(bytes);
      break;
    }
    // With nothing pending, the line is scanned straight from the input view without being copied.
    if (pending_.empty()) {
      scan_line(bytes.substr(0, segment), false);
    } else {
      pending_.append(bytes.substr(0, segment));
      scan_line(pending_, false);
      pending_.clear();
    }
    // The extra byte skips the line feed itself.
    bytes.remove_prefix(segment + 1);
  }
  return true;
}

void ManifestLineScanner::finish(bool cut) {
  if (stopped_) return;
  // A trailing line has no line feed, so when the entry went on past it, cut drops any value that
  // runs to its end.
  if (!pending_.empty()) scan_line(pending_, cut);
  pending_.clear();
  stopped_ = true;
}

// Every occurrence of .aab is removed, not only a suffix: dir/app.aab.aab gives app, and
// my.aabx.aab gives myx.
std::string package_from_file_name(std::string_view aab_path) {
  const auto slash = aab_path.find_last_of("/\\");
  std::string_view file = slash == std::string_view::npos ? aab_path : aab_path.substr(slash + 1);
  std::string out;
  out.reserve(file.size());
  static constexpr std::string_view kExtension = ".aab";
  while (!file.empty()) {
    const auto at = file.find(kExtension);
    if (at == std::string_view::npos) {
      out.append(file);
      break;
    }
    out.append(file.substr(0, at));
    file.remove_prefix(at + kExtension.size());
  }
  return out;
}

}  // namespace kestrava::bundle
