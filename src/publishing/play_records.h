#pragma once
// The records that carry Google Play data through the core, with their strict readers (Google's
// replies) and their writers (request bodies and replies to the page).
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/json_numbers.h"

#include "net/http_client.h"

namespace kestrava {

// One open edit. `expiry_time_seconds` is kept as Google sent it.
struct EditResponse {
  std::string id;
  std::optional<std::string> expiry_time_seconds;
};

// A store listing in one language. Every key is optional.
struct Listing {
  std::optional<std::string> language;
  std::optional<std::string> title;
  std::optional<std::string> short_description;
  std::optional<std::string> full_description;
};

// The app's details. `privacy_policy_url` is read from Google and never written.
struct AppDetails {
  std::optional<std::string> default_language;
  std::optional<std::string> contact_email;
  std::optional<std::string> contact_phone;
  std::optional<std::string> contact_website;
  std::optional<std::string> privacy_policy_url;
};

// One release on a track; version codes are texts in Google's replies.
struct TrackRelease {
  std::optional<std::string> name;
  std::optional<std::vector<std::string>> version_codes;
  std::optional<std::string> status;
  std::optional<double> user_fraction;
};

struct Track {
  std::optional<std::string> track;
  std::optional<std::vector<TrackRelease>> releases;
};

// The reply of a bundle upload.
struct UploadResponse {
  std::optional<std::uint64_t> version_code;
};

namespace records {

using Json = nlohmann::ordered_json;

// A text member of a record with its JSON key; the tables list them in the order they are read
// and written.
template <typename Record> struct TextField {
  const char* key;
  std::optional<std::string> Record::*member;
};

inline constexpr TextField<Listing> kListingFields[] = {
    {"language", &Listing::language},
    {"title", &Listing::title},
    {"shortDescription", &Listing::short_description},
    {"fullDescription", &Listing::full_description},
};

// `privacyPolicyUrl` comes last: every reader takes it, the writer leaves it out.
inline constexpr TextField<AppDetails> kAppDetailsFields[] = {
    {"defaultLanguage", &AppDetails::default_language},
    {"contactEmail", &AppDetails::contact_email},
    {"contactPhone", &AppDetails::contact_phone},
    {"contactWebsite", &AppDetails::contact_website},
    {"privacyPolicyUrl", &AppDetails::privacy_policy_url},
};

// Readers of a reply body. Unknown keys are skipped, null is absent; a known key given twice, a
// value of the wrong type, a missing `id` or a body that is not one JSON object fails with the
// reader's text (which names the record, e.g. "invalid type: sequence, expected struct Listing").
std::expected<EditResponse, std::string> read_edit_response(std::string_view body);
std::expected<Listing, std::string> read_listing(std::string_view body);
std::expected<AppDetails, std::string> read_app_details(std::string_view body);
// A track holds a release per status (draft, in progress, halted, completed): a reply listing
// more than this many is refused ("invalid length 1001, expected at most 1000 releases") rather
// than read into records and answered.
inline constexpr std::size_t kMaxTrackReleases = 1000;
// Values a track reply may hold: a release with its notes in every language holds a few hundred.
// A reply of 2 MiB made of short version codes would hold half a million, some 130 MB once read
// and answered; one over this is refused as it is read ("the document holds more than 100000
// values").
inline constexpr std::size_t kMaxTrackValues = 100'000;
// The track reply's cap (net::caps, where every reply kind has its own).
inline constexpr std::size_t kMaxTrackReply = net::caps::kPlayTrack;
std::expected<Track, std::string> read_track(std::string_view body);
std::expected<UploadResponse, std::string> read_upload_response(std::string_view body);

// Writers: every key in its fixed order, null for an absent value.
Json to_json(const EditResponse& edit);
Json to_json(const Listing& listing);
Json to_json(const AppDetails& details); // never `privacyPolicyUrl`
Json to_json(const TrackRelease& release);
Json to_json(const Track& track);
Json to_json(const UploadResponse& upload);

} // namespace records
} // namespace kestrava
