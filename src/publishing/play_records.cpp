/*
 * Reads Google Play reply bodies into the record structs and writes records back out as ordered
 * JSON. Each reader parses the body through read_body, which demands a top-level object and then
 * hands a RecordReader to a per-record lambda. Fields are read one by one, and the first failing
 * field's error ends the read. Listing and AppDetails are read generically from their field
 * tables, while edits, tracks and upload replies have their own lambdas. Writers emit every key in
 * table or fixed order, with null for absent values.
 */
#include "publishing/play_records.h"

#include <cmath>

#include "net/json_reader.h"

namespace kestrava::records {
namespace {

using net::JsonDocument;
using net::RecordReader;

template <typename T> using Read = std::expected<T, std::string>;

// Leaves the enclosing reader with the field's error.
#define KST_FIELD(target, expr)                                                                    \
  do {                                                                                             \
    auto field_ = (expr);                                                                          \
    if (!field_)                                                                                   \
      return std::unexpected(field_.error());                                                      \
    target = std::move(*field_);                                                                   \
  } while (false)

// Parses with the given reading options, then checks that the root is an object under an empty
// pointer, so errors name the record. read_fields gets both the reader and the document, so nested
// readers can point into the same document.
template <typename Record, typename ReadFields>
Read<Record> read_body(std::string_view body, std::string_view name, ReadFields read_fields,
                       net::JsonReading how = {}) {
  auto document = net::read_json(body, how);
  if (!document)
    return std::unexpected(document.error());
  RecordReader reader(*document, document->value, "", name);
  if (auto error = reader.require_object())
    return std::unexpected(*error);
  return read_fields(reader, *document);
}

Read<TrackRelease> read_release(const JsonDocument& document, const net::Json& value,
                                std::string pointer) {
  // Each release gets its own reader whose pointer is the releases pointer plus "/" and the index.
  // An error therefore names where in the reply the bad release lies.
  RecordReader in(document, value, std::move(pointer), "TrackRelease");
  if (auto error = in.require_object())
    return std::unexpected(*error);
  TrackRelease release;
  KST_FIELD(release.name, in.text("name"));
  KST_FIELD(release.version_codes, in.text_list("versionCodes"));
  KST_FIELD(release.status, in.text("status"));
  KST_FIELD(release.user_fraction, in.number("userFraction"));
  return release;
}

// Absent optionals become JSON null, so every key the writers set is present in the written
// object.
Json text_or_null(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// A record made only of the table's text fields; the first failing field is the error.
template <typename Record, std::size_t N>
Read<Record> read_text_record(std::string_view body, std::string_view name,
                              const TextField<Record> (&fields)[N]) {
  return read_body<Record>(body, name,
                           [&fields](const RecordReader& in, const JsonDocument&) -> Read<Record> {
                             Record record;
                             // Fields are read in table order, so with two bad fields the error
                             // reported is the one earlier in the table.
                             for (const auto& field : fields) {
                               auto value = in.text(field.key);
                               if (!value)
                                 return std::unexpected(value.error());
                               record.*field.member = std::move(*value);
                             }
                             return record;
                           });
}

} // namespace

Read<EditResponse> read_edit_response(std::string_view body) {
  return read_body<EditResponse>(
      body, "EditResponse", [](const RecordReader& in, const JsonDocument&) -> Read<EditResponse> {
        EditResponse edit;
        std::optional<std::string> id;
        // text() yields an optional, so a null or missing id passes the field read. It is turned
        // into the missing-id error just below.
        KST_FIELD(id, in.text("id"));
        if (!id)
          return std::unexpected(in.missing("id"));
        edit.id = std::move(*id);
        KST_FIELD(edit.expiry_time_seconds, in.text("expiryTimeSeconds"));
        return edit;
      });
}

Read<Listing> read_listing(std::string_view body) {
  return read_text_record(body, "Listing", kListingFields);
}

Read<AppDetails> read_app_details(std::string_view body) {
  return read_text_record(body, "AppDetails", kAppDetailsFields);
}

Read<Track> read_track(std::string_view body) {
  return read_body<Track>(
      body, "Track", [](const RecordReader& in, const JsonDocument& document) -> Read<Track> {
        Track track;
        KST_FIELD(track.track, in.text("track"));
        const net::Json* releases = nullptr;
        KST_FIELD(releases, in.member("releases"));
        if (releases != nullptr) {
          // A releases key that is present but not an array, for example an object, fails with a
          // type error expecting a sequence.
          if (!releases->is_array())
            return std::unexpected(net::invalid_type(*releases, "a sequence"));
          // Exactly kMaxTrackReleases (1000) releases are accepted; 1001 fail before any release
          // is read.
          if (releases->size() > kMaxTrackReleases)
            return std::unexpected("invalid length " + std::to_string(releases->size()) +
                                   ", expected at most " + std::to_string(kMaxTrackReleases) +
                                   " releases");
          std::vector<TrackRelease> list;
          list.reserve(releases->size());
          const std::string base = in.pointer_of("releases");
          for (std::size_t i = 0; i < releases->size(); ++i) {
            auto release = read_release(document, (*releases)[i], base + "/" + std::to_string(i));
            if (!release)
              return std::unexpected(release.error());
            list.push_back(std::move(*release));
          }
          track.releases = std::move(list);
        }
        return track;
      },
      net::JsonReading{.max_values = kMaxTrackValues});
}

Read<UploadResponse> read_upload_response(std::string_view body) {
  return read_body<UploadResponse>(
      body, "UploadResponse",
      [](const RecordReader& in, const JsonDocument&) -> Read<UploadResponse> {
        UploadResponse upload;
        KST_FIELD(upload.version_code, in.unsigned_integer("versionCode"));
        return upload;
      });
}

Json to_json(const EditResponse& edit) {
  Json out = Json::object();
  out["id"] = edit.id;
  out["expiryTimeSeconds"] = text_or_null(edit.expiry_time_seconds);
  return out;
}

Json to_json(const Listing& listing) {
  Json out = Json::object();
  for (const auto& field : kListingFields)
    out[field.key] = text_or_null(listing.*field.member);
  return out;
}

Json to_json(const AppDetails& details) {
  Json out = Json::object();
  for (const auto& field : kAppDetailsFields)
    if (field.member != &AppDetails::privacy_policy_url)
      out[field.key] = text_or_null(details.*field.member);
  return out;
}

Json to_json(const TrackRelease& release) {
  Json out = Json::object();
  out["name"] = text_or_null(release.name);
  out["versionCodes"] = release.version_codes ? Json(*release.version_codes) : Json(nullptr);
  out["status"] = text_or_null(release.status);
  // Only a finite fraction is written; NaN or infinity becomes null, since JSON numbers cannot
  // hold them.
  out["userFraction"] = release.user_fraction && std::isfinite(*release.user_fraction)
                            ? Json(*release.user_fraction)
                            : Json(nullptr);
  return out;
}

Json to_json(const Track& track) {
  Json out = Json::object();
  out["track"] = text_or_null(track.track);
  // Absent releases write null, while a present empty list writes [], which keeps the two cases
  // apart.
  if (track.releases) {
    Json list = Json::array();
    for (const auto& release : *track.releases)
      list.push_back(to_json(release));
    out["releases"] = std::move(list);
  } else {
    out["releases"] = nullptr;
  }
  return out;
}

Json to_json(const UploadResponse& upload) {
  Json out = Json::object();
  out["versionCode"] = upload.version_code ? Json(*upload.version_code) : Json(nullptr);
  return out;
}

} // namespace kestrava::records
