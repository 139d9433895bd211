// Reading Google's replies into the Play records and writing them back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "publishing/play_records.h"

namespace kestrava {
namespace {

using records::Json;

// Checks the play_records readers and to_json writers for edit, listing, app-details, track and
// upload replies. Each reader takes JSON text and returns a record or an error string; to_json
// writes a fixed key set with null for unset fields, so output is compared as exact text. Readers
// refuse wrong types and repeated keys in the record's own objects, and a track document over
// kMaxTrackValues values, while unknown keys and everything inside them are skipped. Error texts
// are matched whole, including line and column.
TEST(PlayRecords, EditResponseNeedsItsIdAndKeepsExpiryAsText) {
  auto edit = records::read_edit_response(R"({"id":"123","expiryTimeSeconds":"1700000000"})");
  ASSERT_TRUE(edit);
  EXPECT_EQ(records::to_json(*edit).dump(), R"({"id":"123","expiryTimeSeconds":"1700000000"})");
  EXPECT_EQ(records::to_json(records::read_edit_response(R"({"id":"9"})").value()).dump(),
            R"({"id":"9","expiryTimeSeconds":null})");

  struct Case {
    const char* body;
    const char* error;
  };
  // An id of null counts as missing, and the expiry must be a string even when it holds a number.
  const Case refused[] = {
      {R"({"expiryTimeSeconds":"1"})", "missing field `id`"},
      {R"({"id":null})", "missing field `id`"},
      {R"({"id":"1","id":"2"})", "duplicate field `id`"},
      {R"({"id":1})", "invalid type: integer, expected a string"},
      {R"({"id":"1","expiryTimeSeconds":1700000000})", "invalid type: integer, expected a string"},
      {R"("1")", "invalid type: string, expected struct EditResponse"},
      {R"({"id":"1"} x)", "syntax error while parsing value: invalid literal at line 1 column 12"},
      {"", "syntax error while parsing value: unexpected end of input; expected '[', '{', or a "
           "literal at line 1 column 1"},
  };
  for (const auto& c : refused) {
    auto read = records::read_edit_response(c.body);
    ASSERT_FALSE(read) << c.body;
    EXPECT_EQ(read.error(), c.error) << c.body;
  }
}

TEST(PlayRecords, ListingSkipsUnknownKeysAndWritesExactlyFour) {
  // The unknown video key holds a repeated url, yet reading succeeds because skipped values are
  // not checked for duplicates.
  auto listing = records::read_listing(
      R"({"language":"en-US","title":"T","video":{"url":"x","url":"y"},"shortDescription":null,"fullDescription":"F"})");
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(records::to_json(*listing).dump(),
            R"({"language":"en-US","title":"T","shortDescription":null,"fullDescription":"F"})");
  EXPECT_FALSE(records::read_listing(R"({"title":"a","title":"b"})"));
  EXPECT_FALSE(records::read_listing(R"({"title":true})"));
  EXPECT_FALSE(records::read_listing(R"([])"));
}

TEST(PlayRecords, DetailsReadThePrivacyPolicyButNeverWriteIt) {
  auto details = records::read_app_details(
      R"({"defaultLanguage":"en-US","contactEmail":"a@b.c","privacyPolicyUrl":"https://p"})");
  ASSERT_TRUE(details);
  // The privacy policy is read into the record, but to_json leaves it out.
  EXPECT_EQ(details->privacy_policy_url, "https://p");
  EXPECT_EQ(
      records::to_json(*details).dump(),
      R"({"defaultLanguage":"en-US","contactEmail":"a@b.c","contactPhone":null,"contactWebsite":null})");
}

TEST(PlayRecords, TrackReleasesAreReadStrictly) {
  auto track = records::read_track(
      R"({"track":"production","releases":[{"name":"1.0","versionCodes":["42"],"status":"inProgress","userFraction":1,"countryTargeting":{}}]})");
  ASSERT_TRUE(track) << track.error();
  // The integer fraction 1 is written as 1.0, countryTargeting is dropped, and version codes stay
  // strings.
  EXPECT_EQ(
      records::to_json(*track).dump(),
      R"({"track":"production","releases":[{"name":"1.0","versionCodes":["42"],"status":"inProgress","userFraction":1.0}]})");
  // An empty object reads fine, with both fields null.
  EXPECT_EQ(records::to_json(records::read_track("{}").value()).dump(),
            R"({"track":null,"releases":null})");

  // Refused in order: numeric version codes, a repeated key in one release, releases as an object,
  // a release as a string, and a fraction given as a string.
  const char* refused[] = {
      R"({"releases":[{"versionCodes":[42]}]})",
      R"({"releases":[{"name":"a","name":"b"}]})",
      R"({"releases":{}})",
      R"({"releases":["x"]})",
      R"({"releases":[{"userFraction":"0.5"}]})",
  };
  for (const char* body : refused)
    EXPECT_FALSE(records::read_track(body)) << body;
  // A repeated key inside a skipped value, or in another release, is no fault of the record.
  EXPECT_TRUE(records::read_track(
      R"({"releases":[{"name":"a","notes":{"x":1,"x":2}},{"name":"b"}],"extra":{"k":1,"k":1}})"));

  TrackRelease release;
  // JSON has no NaN, so a NaN fraction is written as null.
  release.user_fraction = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(records::to_json(release).dump(),
            R"({"name":null,"versionCodes":null,"status":null,"userFraction":null})");
}

TEST(PlayRecords, ATrackHoldsAtMostItsCapOfValues) {
  // The document, the track's name, the releases, one release and its list are five values.
  auto track_of = [](std::size_t codes) {
    std::string body = R"({"track":"p","releases":[{"versionCodes":[)";
    for (std::size_t i = 0; i < codes; ++i) body += i ? ",\"7\"" : "\"7\"";
    return records::read_track(body + "]}]}");
  };
  // kMaxTrackValues - 5 codes plus the five fixed values meet the cap exactly; one more code goes
  // over it.
  auto at_cap = track_of(records::kMaxTrackValues - 5);
  ASSERT_TRUE(at_cap) << at_cap.error();
  EXPECT_EQ(at_cap->releases->at(0).version_codes->size(), records::kMaxTrackValues - 5);
  auto over = track_of(records::kMaxTrackValues - 4);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "the document holds more than 100000 values");
}

TEST(PlayRecords, UploadVersionCodeIsAnUnsignedInteger) {
  struct Case {
    const char* body;
    const char* answer; // nullptr: refused
  };
  // Only an unsigned integer literal up to 18446744073709551615 is taken: "42", -1, 4.0 and 1e3
  // are refused though some are integral, one more overflows, and the extra sha256 key is ignored.
  const Case cases[] = {
      {R"({"versionCode":42,"sha256":"x"})", R"({"versionCode":42})"},
      {R"({})", R"({"versionCode":null})"},
      {R"({"versionCode":18446744073709551615})", R"({"versionCode":18446744073709551615})"},
      {R"({"versionCode":"42"})", nullptr},
      {R"({"versionCode":-1})", nullptr},
      {R"({"versionCode":4.0})", nullptr},
      {R"({"versionCode":1e3})", nullptr},
      {R"({"versionCode":18446744073709551616})", nullptr},
  };
  for (const auto& c : cases) {
    auto upload = records::read_upload_response(c.body);
    if (c.answer == nullptr) {
      EXPECT_FALSE(upload) << c.body;
    } else {
      ASSERT_TRUE(upload) << c.body;
      EXPECT_EQ(records::to_json(*upload).dump(), c.answer);
    }
  }
}

} // namespace
} // namespace kestrava
