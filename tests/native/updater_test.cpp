/*
 * Tests the self-updater: semver parsing and precedence, the release manifest and the offer it
 * yields, minisign key and signature parsing with file verification, and UpdaterFacility driven
 * through its command handler against a loopback fake update server. The facility tests work in a
 * per-process temp directory holding a fake installed executable and a tmp directory. make()
 * builds a facility from a key, publish() serves a file with a manifest signed over chosen bytes,
 * and call() turns the asynchronous handle() reply into a blocking result. Downloading needs a
 * prior check, and refused signatures, missing keys and server failures must leave the installed
 * program unchanged.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "fakes/minisign_signer.h"
#include "fakes/peak_memory.h"
#include "fakes/update_server.h"
#include "shell/base64.h"
#include "shell/facilities/updater/manifest.h"
#include "shell/facilities/updater/minisign.h"
#include "shell/facilities/updater/semver.h"
#include "shell/facilities/updater/update_client.h"
#include "shell/facilities/updater/updater_facility.h"

namespace kestrava::shell::updater {
namespace {

namespace stdfs = std::filesystem;
using fakes::MinisignSigner;

// ---- versions ---------------------------------------------------------------------------------

struct VersionCase {
  const char* a;
  const char* b;
  // The expected sign is -1, 0 or 1.
  int order;  // sign of compare(a, b)
};

class VersionOrder : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionOrder, FollowsSemverPrecedence) {
  const auto& c = GetParam();
  auto a = parse_version(c.a), b = parse_version(c.b);
  ASSERT_TRUE(a && b) << c.a << " / " << c.b;
  // Reduces compare's result to its sign, so the cases fix only the ordering.
  auto sign = [](int x) { return (x > 0) - (x < 0); };
  EXPECT_EQ(sign(compare(*a, *b)), c.order) << c.a << " vs " << c.b;
  // Swapping the operands must flip the sign, which also checks that equality holds both ways.
  EXPECT_EQ(sign(compare(*b, *a)), -c.order) << c.b << " vs " << c.a;
}

// A leading v and build metadata are ignored. Core numbers compare as numbers, and a release ranks
// above its own prereleases. Among prerelease identifiers, an alphanumeric one outranks a numeric
// one, more identifiers outrank fewer, and numeric ones compare by value (11 > 2).
INSTANTIATE_TEST_SUITE_P(
    Updater, VersionOrder,
    ::testing::Values(VersionCase{"1.4.2", "1.4.2", 0}, VersionCase{"v1.4.2", "1.4.2", 0},
                      VersionCase{"1.4.2+build.7", "1.4.2", 0}, VersionCase{"1.4.3", "1.4.2", 1},
                      VersionCase{"1.5.0", "1.4.99", 1}, VersionCase{"2.0.0", "1.99.99", 1},
                      VersionCase{"1.4.10", "1.4.9", 1},  // numbers, not text
                      VersionCase{"1.4.2", "1.4.2-rc.1", 1}, VersionCase{"1.5.0-alpha", "1.4.2", 1},
                      VersionCase{"1.0.0-alpha.1", "1.0.0-alpha", 1},
                      VersionCase{"1.0.0-alpha.beta", "1.0.0-alpha.1", 1},
                      VersionCase{"1.0.0-beta.11", "1.0.0-beta.2", 1},
                      VersionCase{"1.0.0-rc.1", "1.0.0-beta.11", 1}));

TEST(Version, RefusesWhatIsNotSemver) {
  // Refused: fewer or more than three core numbers, leading zeros in the core or in a numeric
  // prerelease identifier, non-numeric parts, an empty prerelease or empty identifier, a lone v,
  // and surrounding white space.
  for (const char* bad : {"", "1.4", "1.4.2.1", "01.4.2", "1.4.x", "1.4.2-", "1.4.2-01", "v", "latest",
                          "1.4.2-a..b", " 1.4.2"})
    EXPECT_FALSE(parse_version(bad).has_value()) << bad;
}

// ---- manifest ---------------------------------------------------------------------------------

TEST(Manifest, OffersOnlyAStrictlyNewerVersion) {
  auto make = [](const char* version) {
    // Every manifest lists only linux-x86_64, and the date and body come from the fake's fixed
    // values.
    return *parse_manifest(fakes::manifest_json(version, "linux-x86_64", "https://x/y", "sig"));
  };
  // offer_from returns an error, or an optional that is empty when there is nothing newer, hence
  // the two checks.
  auto newer = offer_from(make("1.5.0"), "1.4.2", "linux-x86_64");
  ASSERT_TRUE(newer.has_value());
  ASSERT_TRUE(newer->has_value());
  EXPECT_EQ(offer_json(**newer), Json::parse(R"({"version":"1.5.0","currentVersion":"1.4.2",
            "date":"2024-06-01T12:00:00Z","body":"Fixes"})"));
  // Equal versions (with or without v), older ones and a prerelease of the current version all
  // give an empty offer rather than an error.
  EXPECT_FALSE(offer_from(make("1.4.2"), "1.4.2", "linux-x86_64")->has_value());
  EXPECT_FALSE(offer_from(make("v1.4.2"), "1.4.2", "linux-x86_64")->has_value());
  EXPECT_FALSE(offer_from(make("1.4.1"), "1.4.2", "linux-x86_64")->has_value());
  EXPECT_FALSE(offer_from(make("1.4.2-rc.1"), "1.4.2", "linux-x86_64")->has_value());
  // Newer, but nothing for this platform: an error, not silence.
  auto elsewhere = offer_from(make("1.5.0"), "1.4.2", "linux-aarch64");
  ASSERT_FALSE(elsewhere.has_value());
  // The error names the platform that is missing.
  EXPECT_NE(elsewhere.error().find("linux-aarch64"), std::string::npos);
}

TEST(Manifest, DamagedManifestsSayJson) {
  // Not JSON, not an object, no version, a non-semver version, no platforms, and a url that is not
  // a string. Every one is refused with "JSON" in its error.
  for (const char* body : {"not json", "[]", R"({"platforms":{}})", R"({"version":"1.5","platforms":{}})",
                           R"({"version":"1.5.0"})", R"({"version":"1.5.0","platforms":{"linux-x86_64":{"url":1}}})"}) {
    auto parsed = parse_manifest(body);
    ASSERT_FALSE(parsed.has_value()) << body;
    EXPECT_NE(parsed.error().find("JSON"), std::string::npos) << parsed.error();
  }
}

// ---- minisign ---------------------------------------------------------------------------------

class Minisign : public ::testing::Test {
 protected:
  // Two signers with different key ids, so a signature can come from a key other than the
  // configured one.
  MinisignSigner signer{0x1122334455667788ull};
  MinisignSigner stranger{0x0102030405060708ull};
  // Just over 100000 bytes, large enough that a one-byte size cap below it is meaningful.
  std::string data = std::string(100000, 'k') + "installer";
};

TEST_F(Minisign, ReadsTheFormats) {
  // The key id is printed as 16 hex digits of the signer's id.
  auto key = parse_public_key(signer.public_key_base64());
  ASSERT_TRUE(key.has_value()) << key.error();
  EXPECT_EQ(key_id_text(key->key_id), "1122334455667788");
  // The two-line key file is accepted as well as its Base64 form.
  EXPECT_TRUE(parse_public_key(signer.public_key_file()).has_value());
  EXPECT_EQ(signer.public_key_file().substr(0, 55),
            "untrusted comment: minisign public key 1122334455667788");
  // The configured form is the Base64 of the two-line file: 152 characters.
  EXPECT_EQ(signer.public_key_base64().size(), 152u);
  // The signature is accepted Base64-wrapped here and as plain text in the next test, and signing
  // defaults to the pre-hashed form.
  auto sig = parse_signature(fakes::base64(signer.sign(data, "timestamp:1 file:k")));
  ASSERT_TRUE(sig.has_value()) << sig.error();
  EXPECT_TRUE(sig->prehashed);
  EXPECT_EQ(sig->trusted_comment, "timestamp:1 file:k");
}

// Every signature check goes through verify_file(), as the updater's own calls do.
TEST_F(Minisign, VerifiesFilesAgainstTheirSignatures) {
  const auto key = *parse_public_key(signer.public_key_base64());
  // The directory is named by process id, so parallel test processes do not share it.
  const stdfs::path dir = stdfs::temp_directory_path() / ("kst-minisign-" + std::to_string(::getpid()));
  stdfs::create_directories(dir);
  auto file_with = [&](const std::string& name, const std::string& bytes) {
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };
  std::string tampered = data;
  // Flips one bit deep inside the data, leaving its size unchanged.
  tampered[5000] ^= 1;
  const auto good = file_with("good", data);
  const auto bad = file_with("tampered", tampered);
  const std::string kFileMismatch =
      "signature verification failed: the downloaded file does not match its signature";
  const std::string kCommentMismatch =
      "signature verification failed: the trusted comment does not match its signature";
  const std::string kOtherKey =
      "the update signature was made with another key (key id 0102030405060708, the configured "
      "pubkey is 1122334455667788)";

  struct Case {
    const char* name;
    bool prehashed;
    stdfs::path file;
    std::function<void(Signature&)> change;  // what happens to the signature after signing
    std::string expected;                    // empty: accepted
    // The size cap for legacy signatures, lowered by some cases to test its edge.
    std::uintmax_t max_legacy = kMaxLegacyFile;
    const MinisignSigner* by = nullptr;       // nullptr: the configured key
  };
  const auto none = [](Signature&) {};
  // The stranger's own key id is refused before any hashing. With our id forged into the signature
  // it gets past the id check and fails as a file mismatch instead. Editing the trusted comment
  // fails even though the file matches. The legacy cap is inclusive (data.size() passes, one less
  // fails), pre-hashed signatures ignore it, and an unreadable file is reported by path.
  const std::vector<Case> cases{
      {"good, pre-hashed", true, good, none, ""},
      {"good, legacy", false, good, none, ""},
      {"tampered, pre-hashed", true, bad, none, kFileMismatch},
      {"tampered, legacy", false, bad, none, kFileMismatch},
      {"comment edited, pre-hashed", true, good, [](Signature& s) { s.trusted_comment = "timestamp:2"; },
       kCommentMismatch},
      {"comment edited, legacy", false, good, [](Signature& s) { s.trusted_comment = "timestamp:2"; },
       kCommentMismatch},
      {"another key, refused by its id", true, good, none, kOtherKey, kMaxLegacyFile, &stranger},
      {"another key claiming our id", true, good, [&](Signature& s) { s.key_id = key.key_id; },
       kFileMismatch, kMaxLegacyFile, &stranger},
      {"legacy over the size cap", false, good, none,
       "signature verification failed: " + good.string() +
           " is too large for a signature that is not pre-hashed",
       data.size() - 1},
      {"legacy at the size cap", false, good, none, "", data.size()},
      {"pre-hashed files have no cap", true, good, none, "", 10},
      {"missing file", true, dir / "absent", none,
       "signature verification failed: cannot read " + (dir / "absent").string()},
  };
  for (const auto& c : cases) {
    const MinisignSigner& by = c.by != nullptr ? *c.by : signer;
    // Sign, then alter the parsed signature, then verify, so each change hits only the check it
    // targets.
    auto signature = *parse_signature(by.sign(data, "timestamp:1", c.prehashed));
    c.change(signature);
    auto verified = verify_file(key, signature, c.file, c.max_legacy);
    if (c.expected.empty()) {
      EXPECT_TRUE(verified.has_value()) << c.name << ": " << verified.error();
    } else {
      ASSERT_FALSE(verified.has_value()) << c.name;
      EXPECT_EQ(verified.error(), c.expected) << c.name;
    }
  }
  stdfs::remove_all(dir);
}

// A download may be as large as a gigabyte, which a megabyte of compressed reply makes it; a
// legacy signature would have it read whole into memory. It is refused by its size instead.
TEST_F(Minisign, ALegacySignatureForAGigabyteDownloadIsRefusedUnread) {
  const stdfs::path dir = stdfs::temp_directory_path() / ("kst-minisign-big-" + std::to_string(::getpid()));
  stdfs::create_directories(dir);
  const auto big = dir / "update.bin";
  { std::ofstream(big, std::ios::binary) << data; }
  // Grows the file to kMaxDownload without writing the extra bytes.
  stdfs::resize_file(big, kMaxDownload);  // sparse: costs no disk
  const auto key = *parse_public_key(signer.public_key_base64());
  const auto signature = *parse_signature(signer.sign(data, "timestamp:1", false));
  ASSERT_TRUE(fakes::reset_peak_memory()) << "the peak resident size cannot be reset here";
  // Growth is the peak resident size after the call minus the resident size before it. Staying
  // under 16 MB shows the gigabyte was never read.
  const long before_kb = fakes::status_kb("VmRSS");
  auto verified = verify_file(key, signature, big);
  const long growth_kb = fakes::status_kb("VmHWM") - before_kb;
  ASSERT_FALSE(verified.has_value());
  EXPECT_EQ(verified.error(),
            "signature verification failed: " + big.string() + " is too large for a signature that is not pre-hashed");
  EXPECT_LT(growth_kb, 16 * 1024) << "peak resident growth in kB";
  stdfs::remove_all(dir);
}

TEST_F(Minisign, RefusesDamagedSignatureFiles) {
  // A signature file has four lines: an untrusted comment, the Base64 signature, the trusted
  // comment and the global signature.
  std::string good = signer.sign(data, "c");
  std::istringstream lines(good);
  std::string l1, l2, l3, l4;
  std::getline(lines, l1);
  std::getline(lines, l2);
  std::getline(lines, l3);
  std::getline(lines, l4);
  // Refused: empty text, only two lines, a third line without the trusted-comment prefix, a
  // signature line too short to decode, and a fourth line that is not Base64. Each error mentions
  // "signature".
  for (const std::string& bad : {std::string(""), l1 + "\n" + l2 + "\n", l1 + "\n" + l2 + "\ncomment: c\n" + l4,
                                 l1 + "\nAAAA\n" + l3 + "\n" + l4, l1 + "\n" + l2 + "\n" + l3 + "\n!!!"}) {
    auto parsed = parse_signature(bad);
    ASSERT_FALSE(parsed.has_value()) << bad;
    EXPECT_NE(parsed.error().find("signature"), std::string::npos);
  }
  auto raw = *base64_decode(l2);
  raw[1] = 'X';  // unknown algorithm
  EXPECT_FALSE(parse_signature(l1 + "\n" + fakes::base64(raw) + "\n" + l3 + "\n" + l4).has_value());
  // A key string that is not Base64 of a key is refused.
  EXPECT_FALSE(parse_public_key("not a key").has_value());
}

// ---- the facility against a loopback update server ---------------------------------------------

class UpdaterFacilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Leftovers from an earlier run with the same pid are removed first, so every test starts from
    // one executable.
    dir = stdfs::temp_directory_path() / ("kst-updater-" + std::to_string(::getpid()));
    stdfs::remove_all(dir);
    stdfs::create_directories(dir / "bin");
    stdfs::create_directories(dir / "tmp");
    target = dir / "bin" / "kestrava";
    // Mode 0751 is unusual, so the install test can see that it survives replacement.
    std::ofstream(target, std::ios::binary) << "old program";
    ::chmod(target.c_str(), 0751);
    // Only the events sent to the name given in the command's "event" argument are kept.
    emit = [this](std::string_view event, Json payload) {
      if (event == "updater://progress/1") delivered.push_back(std::move(payload));
    };
  }
  void TearDown() override {
    facility.reset();
    stdfs::remove_all(dir);
  }
  void make(std::string key) {
    // Fields in order: manifest URL, public key, current version, platform, install target and
    // temp directory.
    UpdaterConfig config{server.manifest_url(), std::move(key), "1.4.2", "linux-x86_64", target, dir / "tmp"};
    facility = std::make_unique<UpdaterFacility>(config, emit);
  }
  CommandResult call(const std::string& command, Json args = Json::object()) {
    std::promise<CommandResult> done;
    auto future = done.get_future();
    // The reply callback captures the local promise by reference, which holds because future.get()
    // waits for it before returning.
    facility->handle({command, std::move(args), "main", {}, [&](CommandResult r) { done.set_value(std::move(r)); }});
    return future.get();
  }
  void publish(const std::string& version, const std::string& bytes, const std::string& signed_bytes) {
    // The server publishes bytes but signs signed_bytes. When they differ, the download fails
    // verification.
    server.set_file("kestrava-" + version, bytes);
    server.set_manifest(fakes::manifest_json(version, "linux-x86_64", server.file_url("kestrava-" + version),
                                             fakes::base64(signer.sign(signed_bytes, "timestamp:1"))));
  }
  std::string installed() {
    std::ifstream in(target, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  stdfs::path dir, target;
  fakes::FakeUpdateServer server;
  MinisignSigner signer{42};
  UpdaterFacility::Emit emit;
  std::vector<Json> delivered;
  std::unique_ptr<UpdaterFacility> facility;
};

TEST_F(UpdaterFacilityTest, ChecksDownloadsVerifiesAndInstalls) {
  make(signer.public_key_base64());
  // 600 KiB, so Started must report a contentLength of 614400.
  const std::string program(600 * 1024, 'N');
  publish("1.5.0", program, program);

  auto offer = call("check");
  ASSERT_TRUE(offer.has_value()) << offer.error();
  EXPECT_EQ((*offer)["version"], "1.5.0");
  EXPECT_EQ((*offer)["currentVersion"], "1.4.2");

  auto done = call("download_and_install", {{"event", "updater://progress/1"}});
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(installed(), program);
  struct stat info {};
  ::stat(target.c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0751u);  // the installed file's mode is kept

  ASSERT_GE(delivered.size(), 3u);
  EXPECT_EQ(delivered.front(), Json::parse(R"({"event":"Started","data":{"contentLength":614400}})"));
  EXPECT_EQ(delivered.back(), Json::parse(R"({"event":"Finished"})"));
  std::uint64_t sum = 0;
  // Every event between the first and the last is a Progress chunk, and their lengths must add up
  // to the whole file.
  for (std::size_t i = 1; i + 1 < delivered.size(); ++i) {
    EXPECT_EQ(delivered[i]["event"], "Progress");
    sum += net::json_u64(delivered[i]["data"]["chunkLength"]).value_or(0);
  }
  EXPECT_EQ(sum, program.size());
  // Nothing is left beside the executable.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(dir / "bin"), {}), 1);
}

TEST_F(UpdaterFacilityTest, TamperedDownloadIsRefusedAndNothingInstalled) {
  make(signer.public_key_base64());
  // The served bytes differ from the signed ones.
  publish("1.5.0", "evil program", "good program");
  ASSERT_TRUE(call("check").has_value());
  auto done = call("download_and_install", {{"event", "updater://progress/1"}});
  ASSERT_FALSE(done.has_value());
  EXPECT_NE(done.error().find("signature"), std::string::npos) << done.error();
  EXPECT_EQ(installed(), "old program");
  EXPECT_EQ(std::distance(stdfs::directory_iterator(dir / "bin"), {}), 1);
  // An install after the refusal has nothing verified to install.
  auto install = call("install");
  ASSERT_FALSE(install.has_value());
  EXPECT_EQ(installed(), "old program");
}

TEST_F(UpdaterFacilityTest, SignatureFromAnotherKeyIsRefused) {
  // The facility trusts key 7, while publish() signs with key 42.
  make(MinisignSigner(7).public_key_base64());
  publish("1.5.0", "program", "program");
  ASSERT_TRUE(call("check").has_value());
  auto done = call("download_and_install");
  ASSERT_FALSE(done.has_value());
  EXPECT_NE(done.error().find("signature"), std::string::npos);
  EXPECT_EQ(installed(), "old program");
}

TEST_F(UpdaterFacilityTest, EqualOrOlderVersionsOfferNothing) {
  make(signer.public_key_base64());
  // Each publish replaces the manifest, so every check sees only that version.
  for (const char* version : {"1.4.2", "1.4.1", "1.4.2-rc.9"}) {
    publish(version, "p", "p");
    auto offer = call("check");
    ASSERT_TRUE(offer.has_value()) << offer.error();
    EXPECT_TRUE(offer->is_null()) << version;
  }
  // Without an offer from a check, download is refused with a fixed message.
  auto download = call("download");
  ASSERT_FALSE(download.has_value());
  EXPECT_EQ(download.error(), "No update to download: check for an update first");
}

TEST_F(UpdaterFacilityTest, FailuresCarryTheWordsTheWidgetClassifies) {
  make(signer.public_key_base64());
  struct Case {
    int status;
    const char* body;
    const char* needle;
  } cases[] = {{404, "Not Found", "404"}, {403, "Forbidden", "403"}, {200, "{not json", "JSON"},
               {200, R"({"version":"1.5.0","platforms":{"linux-x86_64":{}}})", "JSON"}};
  for (const auto& c : cases) {
    server.set_manifest(c.body, c.status);
    auto r = call("check");
    ASSERT_FALSE(r.has_value()) << c.needle;
    EXPECT_NE(r.error().find(c.needle), std::string::npos) << r.error();
  }
  // Nobody listening on the address.
  UpdaterConfig config{"http://127.0.0.1:1/latest.json", signer.public_key_base64(), "1.4.2",
                       "linux-x86_64", target, dir / "tmp"};
  facility = std::make_unique<UpdaterFacility>(config, emit);
  auto r = call("check");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("network"), std::string::npos) << r.error();
  // A missing installer file on the server.
  make(signer.public_key_base64());
  server.set_manifest(fakes::manifest_json("1.5.0", "linux-x86_64", server.file_url("gone"),
                                           fakes::base64(signer.sign("x", "c"))));
  ASSERT_TRUE(call("check").has_value());
  r = call("download_and_install");
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().find("404"), std::string::npos) << r.error();
  EXPECT_EQ(installed(), "old program");
}

TEST_F(UpdaterFacilityTest, WithoutAKeyNothingIsCheckedOrInstalled) {
  // An empty key refuses every command before the manifest is fetched, as the request count of
  // zero shows.
  make("");
  publish("1.5.0", "p", "p");
  auto r = call("check");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), no_key_text());
  EXPECT_NE(r.error().find("pubkey"), std::string::npos);
  EXPECT_EQ(server.requests("/latest.json"), 0);
  EXPECT_FALSE(call("download_and_install").has_value());
  EXPECT_EQ(installed(), "old program");
}

}  // namespace
}  // namespace kestrava::shell::updater

namespace kestrava::shell::updater {
namespace {

// A server that takes connections and never answers.
class SilentServer {
 public:
  // Port 0 lets the kernel pick a free port, read back through getsockname. Nothing ever accepts,
  // so a client's connection queues in the listen backlog and waits for a reply that never comes.
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
  }
  // Closing the socket drops any queued connections.
  ~SilentServer() { ::close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/latest.json"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(UpdaterExit, AStalledRequestDoesNotHoldTheApplicationOpen) {
  SilentServer silent;
  fakes::MinisignSigner signer(1);
  // The target is never reached, since the check never gets a manifest.
  UpdaterConfig config{silent.url(), signer.public_key_base64(), "1.4.2", "linux-x86_64", "/nonexistent/kestrava",
                       stdfs::temp_directory_path()};
  // A null emit is passed because no progress events are expected.
  UpdaterFacility facility(config, nullptr);
  std::promise<CommandResult> done;
  auto answer = done.get_future();
  facility.handle({"check", Json::object(), "main", {}, [&](CommandResult r) { done.set_value(std::move(r)); }});
  // Gives the request time to connect and start waiting before the exit begins.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  facility.on_exit();  // returns once the stalled request has been given up
  auto result = answer.get();
  ASSERT_FALSE(result.has_value());
  // The pending check is answered with a cancellation error rather than being left without a
  // reply.
  EXPECT_EQ(result.error(), "Update check failed: cancelled because the application is closing");
}

}  // namespace
}  // namespace kestrava::shell::updater
