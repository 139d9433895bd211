#pragma once
// The update manifest, latest.json, served by the maker's update server:
//
//   {
//     "version": "1.5.0",                       semantic version, a leading "v" allowed
//     "notes": "What changed",                  optional text
//     "pub_date": "2024-06-01T12:00:00Z",       optional RFC 3339 date
//     "platforms": {
//       "linux-x86_64": {
//         "url": "https://…/kestrava-1.5.0-linux-x86_64",   the new executable itself
//         "signature": "…"                      Base64 of the minisign signature file's text
//       }
//     }
//   }
//
// Other keys and other platforms are ignored.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "main/command_result.h"

namespace kestrava::shell::updater {

struct PlatformRelease {
  std::string url;
  std::string signature;
};

struct Manifest {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::map<std::string, PlatformRelease> platforms;
};

// What this build installs: "linux-" + the processor ("x86_64", "aarch64", ...).
std::string current_platform();

std::expected<Manifest, std::string> parse_manifest(std::string_view body);

struct UpdateOffer {
  std::string version;
  std::string current_version;
  std::string date;
  std::string body;
  PlatformRelease release;
};

// An offer only for a version strictly newer than `current`; an error when it is newer but the
// manifest has nothing for `platform`.
std::expected<std::optional<UpdateOffer>, std::string> offer_from(const Manifest& manifest,
                                                                  std::string_view current,
                                                                  std::string_view platform);

// The page's record: {version, currentVersion, date, body}.
Json offer_json(const UpdateOffer& offer);

}  // namespace kestrava::shell::updater
