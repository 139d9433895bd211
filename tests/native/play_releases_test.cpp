// Bundle upload and track commands against the Google fake.
#include <gtest/gtest.h>

#include <fstream>

#include <random>

#include "fakes/google_session.h"
#include "fakes/peak_memory.h"
#include "main/commands.h"
#include "publishing/releases.h"

namespace kestrava {
namespace {

using fakes::GoogleSession;
using fakes::respond;

// Covers bundle upload and track updates: version-code parsing and the track body are checked as
// plain functions, then the commands run against the Google fake. update_track parses its
// version-code text before anything is sent, so a bad code never reaches the network. Bundle tests
// write files into the session directory and compare the fake's recorded length and SHA-256 with
// the source bytes. The large-bundle test also reads the process's resident memory around the
// upload to bound how much of the file is held at once.
const std::string kPackage = "com.example.app";

// The fixed seed 7 makes the bytes the same on every run; each byte is the low 8 bits of one
// 64-bit draw.
std::string random_bytes(std::size_t size) {
  std::mt19937_64 random(7);
  std::string bytes(size, '\0');
  for (auto& byte : bytes)
    byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST(VersionCodes, ParseTable) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> code;
  };
  // Parsing accepts one leading plus and leading zeros, but no spaces, minus sign, fraction,
  // exponent, empty text or value past UINT64_MAX. Zero parses here; positivity is checked only by
  // release_version_code.
  const Case cases[] = {
      {"42", 42},
      {"+42", 42},
      {"042", 42},
      {"18446744073709551615", UINT64_MAX},
      {"0", 0},
      {"4 2", {}},
      {"-1", {}},
      {"4.2", {}},
      {"", {}},
      {"+", {}},
      {"++1", {}},
      {"1e3", {}},
      {" 42", {}},
      {"42 ", {}},
      {"18446744073709551616", {}},
      {"99999999999999999999", {}},
      {"\xd9\xa4", {}}, // an Arabic-Indic digit
  };
  for (const auto& c : cases)
    EXPECT_EQ(play::parse_version_code(c.text), c.code) << c.text;
  // The invalid message quotes the text exactly as given, even when empty.
  EXPECT_EQ(play::release_version_code("4 2").error(), "Invalid version code: '4 2'");
  EXPECT_EQ(play::release_version_code("").error(), "Invalid version code: ''");
  EXPECT_EQ(play::release_version_code("0").error(),
            "Version code must be positive (got 0). Did the AAB upload return a valid version "
            "code?");
}

TEST(VersionCodes, TrackBody) {
  // A fraction gives status inProgress with that fraction, even 1.0; no fraction gives completed
  // with userFraction null.
  EXPECT_EQ(
      play::track_update_body("beta", 42, 0.2).dump(),
      R"({"track":"beta","releases":[{"versionCodes":[42],"status":"inProgress","userFraction":0.2}]})");
  EXPECT_EQ(
      play::track_update_body("production", 7, std::nullopt).dump(),
      R"({"track":"production","releases":[{"versionCodes":[7],"status":"completed","userFraction":null}]})");
  EXPECT_EQ(
      play::track_update_body("t", 7, 1.0).dump(),
      R"({"track":"t","releases":[{"versionCodes":[7],"status":"inProgress","userFraction":1.0}]})");
}

TEST(TrackCommands, UpdateThenGetAgainstTheFake) {
  GoogleSession s;
  const std::string id = s.open_edit(kPackage);
  // The text +042 goes out as the number 42.
  auto updated = commands::update_track(s.ctx, kPackage, id, "internal", "+042", 0.2);
  ASSERT_TRUE(updated) << updated.error();
  auto put = s.fake.play_requests().back();
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(put.path, s.api("/com.example.app/edits/" + id + "/tracks/internal"));
  EXPECT_EQ(put.header("Content-Type"), "application/json");
  EXPECT_EQ(
      put.body,
      R"({"track":"internal","releases":[{"versionCodes":[42],"status":"inProgress","userFraction":0.2}]})");
  // Google answers the version codes as texts.
  EXPECT_EQ(
      updated->dump(),
      R"({"track":"internal","releases":[{"name":null,"versionCodes":["42"],"status":"inProgress","userFraction":0.2}]})");
  // get_track returns the same record the update answered.
  EXPECT_EQ(commands::get_track(s.ctx, kPackage, id, "internal").value(), *updated);

  ASSERT_TRUE(commands::update_track(s.ctx, kPackage, id, "production", "7", std::nullopt));
  EXPECT_EQ(
      s.fake.play_requests().back().body,
      R"({"track":"production","releases":[{"versionCodes":[7],"status":"completed","userFraction":null}]})");
}

TEST(TrackCommands, BadVersionCodesSendNothing) {
  GoogleSession s;
  // Authenticating first shows the token works, so the empty request log at the end is owed to the
  // version-code check alone.
  ASSERT_TRUE(commands::test_google_auth(s.ctx));
  for (const char* text : {"4 2", "-1", "4.2", "", "18446744073709551616"}) {
    EXPECT_EQ(commands::update_track(s.ctx, kPackage, "1", "beta", text, std::nullopt).error(),
              std::string("Invalid version code: '") + text + "'");
  }
  // Zero parses but is refused as not positive.
  EXPECT_TRUE(commands::update_track(s.ctx, kPackage, "1", "beta", "0", 0.5)
                  .error()
                  .starts_with("Version code must be positive (got 0)."));
  EXPECT_TRUE(s.fake.play_requests().empty());
}

TEST(TrackCommands, Refusals) {
  GoogleSession s;
  s.fake.script("PUT", "/tracks/beta", respond(400, "track unknown"));
  EXPECT_EQ(commands::update_track(s.ctx, kPackage, "1", "beta", "3", std::nullopt).error(),
            "Update track failed: track unknown");
  s.fake.script("GET", "/tracks/beta", respond(403, "no"));
  EXPECT_EQ(commands::get_track(s.ctx, kPackage, "1", "beta").error(), "Get track failed: no");
  s.fake.script("GET", "/tracks/beta",
                respond(200, R"({"track":"beta","releases":[{"versionCodes":[3]}]})"));
  EXPECT_EQ(commands::get_track(s.ctx, kPackage, "1", "beta").error(),
            "error decoding response body");
}

TEST(BundleCommands, StreamsTheFileByteForByte) {
  GoogleSession s;
  // The fake answers the next upload with version code 31.
  s.fake.set_next_version_code(31);
  const std::string id = s.open_edit(kPackage);
  // 5 MiB plus 17 gives 5242897 bytes, so the file does not end on a MiB boundary.
  const std::string bytes = random_bytes(5 * 1024 * 1024 + 17);
  auto path = s.dir.write("app-release.aab", bytes);
  auto uploaded = commands::upload_bundle(s.ctx, kPackage, id, path.string());
  ASSERT_TRUE(uploaded) << uploaded.error();
  EXPECT_EQ(uploaded->dump(), R"({"versionCode":31})");
  auto bundles = s.fake.bundles();
  ASSERT_EQ(bundles.size(), 1u);
  EXPECT_EQ(bundles[0].length, bytes.size());
  EXPECT_EQ(bundles[0].sha256, fakes::sha256_hex(bytes));
  EXPECT_EQ(bundles[0].content_type, "application/octet-stream");
  auto post = s.fake.play_requests().back();
  EXPECT_EQ(post.path,
            "/upload/androidpublisher/v3/applications/com.example.app/edits/" + id + "/bundles");
  EXPECT_EQ(post.query, "uploadType=media");
  EXPECT_EQ(bundles[0].target, post.target);
  // The upload declares its exact length and is not chunked.
  EXPECT_EQ(post.header("Content-Length"), std::to_string(bytes.size()));
  EXPECT_FALSE(post.has_header("Transfer-Encoding"));
  EXPECT_EQ(post.header("Authorization"), "Bearer " + s.fake.last_token());
}

// The bundle goes from the file into the request: memory grows by far less than the bundle.
TEST(BundleCommands, StreamsALargeBundleWithBoundedMemory) {
  GoogleSession s;
  const std::string id = s.open_edit(kPackage);
  constexpr std::size_t kBundle = 128u * 1024u * 1024u;
  auto path = s.dir.file("large.aab");
  {
    std::ofstream out(path, std::ios::binary);
    // One 1 MiB chunk written 128 times builds the 128 MiB file without holding it whole in
    // memory.
    const std::string chunk = random_bytes(1024 * 1024);
    for (std::size_t written = 0; written < kBundle; written += chunk.size())
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  // The peak must be reset so VmHWM reflects only the upload; where that is impossible the test is
  // skipped.
  if (!fakes::reset_peak_memory())
    GTEST_SKIP() << "the peak resident size cannot be reset here";
  const long before_kb = fakes::status_kb("VmRSS");
  auto uploaded = commands::upload_bundle(s.ctx, kPackage, id, path.string());
  // Growth is the peak resident size during the upload minus the resident size before it, in kB;
  // the bound of 32 * 1024 kB is 32 MiB, a quarter of the bundle.
  const long growth_kb = fakes::status_kb("VmHWM") - before_kb;
  ASSERT_TRUE(uploaded) << uploaded.error();
  ASSERT_EQ(s.fake.bundles().back().length, kBundle);
  EXPECT_LT(growth_kb, 32 * 1024) << "peak resident growth " << growth_kb << " kB";
}

TEST(BundleCommands, FileAndReplyFaults) {
  GoogleSession s;
  // A missing file and a directory both fail with the system's error text before any request is
  // made.
  auto missing = commands::upload_bundle(s.ctx, kPackage, "1", (s.dir.path() / "no.aab").string());
  EXPECT_EQ(missing.error(), "Cannot read AAB: No such file or directory");
  EXPECT_EQ(commands::upload_bundle(s.ctx, kPackage, "1", s.dir.path().string()).error(),
            "Cannot read AAB: Is a directory");
  EXPECT_TRUE(s.fake.play_requests().empty());

  auto path = s.dir.write("a.aab", "PK\x03\x04");
  // An empty-object reply gives versionCode null, a string code fails decoding, and a refusal
  // keeps Google's text after the prefix.
  s.fake.script("POST", "/bundles", respond(200, "{}"));
  EXPECT_EQ(commands::upload_bundle(s.ctx, kPackage, "1", path.string()).value().dump(),
            R"({"versionCode":null})");
  s.fake.script("POST", "/bundles", respond(200, R"({"versionCode":"42"})"));
  EXPECT_EQ(commands::upload_bundle(s.ctx, kPackage, "1", path.string()).error(),
            "error decoding response body");
  s.fake.script("POST", "/bundles",
                respond(400, "APK specifies a version code that has already been used."));
  EXPECT_EQ(commands::upload_bundle(s.ctx, kPackage, "1", path.string()).error(),
            "Upload bundle failed: APK specifies a version code that has already been used.");
}

} // namespace
} // namespace kestrava
