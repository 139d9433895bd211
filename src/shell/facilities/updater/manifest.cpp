/*
 * Reads an update manifest and turns it into an offer for this build. parse_manifest checks the
 * JSON shape and fills a Manifest: a required semantic version, optional notes and date, and a url
 * and a signature text for every platform. offer_from compares that version with the installed one
 * and picks the entry for the platform current_platform names. offer_json gives the page the
 * offer's fields. Each refusal of the manifest's contents starts with the same parse-failure text.
 */
#include "shell/facilities/updater/manifest.h"

#include "net/json_reader.h"
#include "shell/facilities/updater/semver.h"

namespace kestrava::shell::updater {
namespace {

std::string invalid(std::string_view why) {
  return "Failed to parse the update manifest JSON (latest.json): " + std::string(why);
}

}  // namespace

// The platform key is fixed at compile time from the target architecture; any architecture not
// listed gets linux-unknown.
std::string current_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

std::expected<Manifest, std::string> parse_manifest(std::string_view body) {
  const auto read = net::read_json(body);
  if (!read) return std::unexpected(invalid("the body is not JSON"));
  const Json& doc = read->value;
  if (!doc.is_object()) return std::unexpected(invalid("expected an object"));
  Manifest m;
  // The lambda answers an error text, or nullopt when the member is fine. A missing or null member
  // counts as absent, and an absent optional member leaves its field empty.
  auto text = [&](const char* key, std::string& into, bool required) -> std::optional<std::string> {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) {
      if (required) return invalid(std::string("`") + key + "` is missing");
      return std::nullopt;
    }
    if (!it->is_string()) return invalid(std::string("`") + key + "` is not a text");
    into = it->get<std::string>();
    return std::nullopt;
  };
  if (auto e = text("version", m.version, true)) return std::unexpected(*e);
  if (auto e = text("notes", m.notes, false)) return std::unexpected(*e);
  if (auto e = text("pub_date", m.pub_date, false)) return std::unexpected(*e);
  // The version is only checked for form here; it is compared with the installed one in
  // offer_from.
  if (!parse_version(m.version))
    return std::unexpected(invalid("`version` \"" + m.version + "\" is not a semantic version"));
  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object())
    return std::unexpected(invalid("`platforms` is missing or not an object"));
  // Platforms are checked in the order of their names, so a manifest with several faults always
  // names the same one.
  std::map<std::string_view, const Json*> by_name;
  // The map's views point into doc's keys, which live in read until the function returns. Sorting
  // them means "linux-aarch64" is checked before "linux-x86_64", whatever order the object holds
  // them in.
  for (const auto& [name, entry] : platforms->get_ref<const Json::object_t&>())
    by_name.insert_or_assign(name, &entry);
  for (const auto& [name, entry] : by_name) {
    const std::string platform(name);
    if (!entry->is_object()) return std::unexpected(invalid("platform `" + platform + "` is not an object"));
    auto url = entry->find("url");
    auto signature = entry->find("signature");
    if (url == entry->end() || !url->is_string() || signature == entry->end() || !signature->is_string())
      return std::unexpected(invalid("platform `" + platform + "` needs a `url` and a `signature` text"));
    m.platforms[platform] = {url->get<std::string>(), signature->get<std::string>()};
  }
  return m;
}

std::expected<std::optional<UpdateOffer>, std::string> offer_from(const Manifest& manifest,
                                                                  std::string_view current,
                                                                  std::string_view platform) {
  auto offered = parse_version(manifest.version);
  auto installed = parse_version(current);
  if (!offered) return std::unexpected(invalid("`version` is not a semantic version"));
  if (!installed) return std::unexpected("the installed version " + std::string(current) + " is not a semantic version");
  // An offered version equal to or older than the installed one answers an empty optional, meaning
  // no update, and the platform entry is never looked at.
  if (compare(*offered, *installed) <= 0) return std::optional<UpdateOffer>{};
  auto it = manifest.platforms.find(std::string(platform));
  if (it == manifest.platforms.end())
    return std::unexpected("the update manifest offers version " + manifest.version +
                           " but nothing for platform " + std::string(platform));
  UpdateOffer offer;
  offer.version = manifest.version;
  // A leading v or V is dropped from the offered text, so "v1.4.0" is reported as "1.4.0"; the
  // installed version is reported as given.
  if (!offer.version.empty() && (offer.version[0] == 'v' || offer.version[0] == 'V'))
    offer.version.erase(0, 1);
  offer.current_version = std::string(current);
  offer.date = manifest.pub_date;
  offer.body = manifest.notes;
  offer.release = it->second;
  return std::optional<UpdateOffer>{std::move(offer)};
}

Json offer_json(const UpdateOffer& offer) {
  // An empty date or empty notes are sent as null rather than as an empty text.
  return {{"version", offer.version},
          {"currentVersion", offer.current_version},
          {"date", offer.date.empty() ? Json() : Json(offer.date)},
          {"body", offer.body.empty() ? Json() : Json(offer.body)}};
}

}  // namespace kestrava::shell::updater
