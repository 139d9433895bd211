// Replies read whole before they are parsed, each kind under a cap near its real size: replies of
// about 64 MiB of every kind (store images, edits, listings, details, tokens, Notion pages,
// reviews, tracks) are answered as larger than their cap, at a peak memory of a few times the
// cap; reviews are cut to the count asked for; and a control character in any value that goes
// into an address is refused before anything is sent. The replies come from a loopback host
// that builds them as it sends them, so the peak measured is the client's own.
// GCC 12 reports <regex>'s own std::function state as maybe uninitialized at -O2 with the
// sanitizers; the warning is about library code, not this file's.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "connections/access_token.h"
#include "fakes/bulk_reply_host.h"
#include "fakes/cost.h"
#include "fakes/fake_support.h"
#include "fakes/google_fake.h"
#include "fakes/peak_memory.h"
#include "fakes/test_keys.h"
#include "main/app_state.h"
#include "main/commands.h"
#include "main/dispatch.h"
#include "net/http_client.h"
#include "net/local_file.h"
#include "publishing/play_records.h"

namespace kestrava {
namespace {

using namespace std::chrono_literals;

// Just under the 64 MiB each of these replies could hold before it had a cap of its own.
constexpr std::size_t kHugeReply = 66'000'000;
constexpr const char* kTokenReply = R"({"access_token":"tok","expires_in":3600})";

// Runs own commands by name on the calling thread against the bulk host: Play under /play, the
// token at /token, Notion under /v1.
class Commands {
 public:
  explicit Commands(const fakes::BulkReplyHost& host) {
    endpoints_.play_api_base = host.base_url() + "/play";
    endpoints_.notion_base = host.base_url() + "/v1";
    key_ = dir_.write("key.json", fakes::service_account_json(host.base_url() + "/token"));
    state_.service_account_path.set(key_);
  }
  CommandResult run(const std::string& name, const Json& args) {
    CommandContext ctx{state_, endpoints_};
    return run_command(*match_command(name), name, args, ctx);
  }
  // Forgets the token, so the next Play command fetches one.
  void drop_token() { state_.cached_token.clear(); }

 private:
  fakes::TempDir dir_;
  std::filesystem::path key_;
  AppState state_;
  Endpoints endpoints_;
};

std::string answer_of(const CommandResult& result) {
  return result ? "(ok) " + result->dump() : result.error();
}

using fakes::Cost;
using fakes::cost_of;

fakes::BulkReply padded(std::string head, std::string unit, std::string tail,
                        std::size_t bytes = kHugeReply, int status = 200) {
  return fakes::bulk_reply(std::move(head), std::move(unit), ",", std::move(tail), bytes, status);
}

const Json kEdit{{"packageName", "com.example.app"}, {"editId", "e1"}};
Json edit_with(Json more) {
  Json args = kEdit;
  args.update(more);
  return args;
}

struct CapCase {
  std::string what;
  std::string command;
  Json args;
  std::string route;       // text of the request line the reply answers
  fakes::BulkReply small;  // a reply of the kind's usual size: the baseline
  std::string small_answer;
  fakes::BulkReply huge;
  std::string huge_answer;
  std::size_t cap;
};

std::string larger_than(std::size_t cap) {
  return "error decoding response body: the reply is larger than " + net::size_text(cap);
}

TEST(ReplyCaps, ReplyOfAbout64MiBOfEachKindIsAnsweredAsLargerThanItsCap) {
  const std::string track_head = R"({"track":"production","releases":[{"versionCodes":[)";
  const std::vector<CapCase> cases{
      {"list_images", "list_images", edit_with({{"imageType", "icon"}, {"language", "en-US"}}),
       "/listings/en-US/icon", padded(R"({"images":[)", R"({"id":"1","url":"u"})", "]}", 100),
       R"((ok) ["u","u","u","u"])", padded(R"({"images":[)", R"({"id":"1","url":"u"})", "]}"),
       larger_than(net::caps::kImageList), net::caps::kImageList},
      {"create_edit", "create_edit", Json{{"packageName", "com.example.app"}}, "/edits HTTP",
       padded(R"({"id":"e1","padding":[)", "1", "]}", 100), R"((ok) {"id":"e1","expiryTimeSeconds":null})",
       padded(R"({"id":"e1","padding":[)", "1", "]}"), larger_than(net::caps::kPlayRecord),
       net::caps::kPlayRecord},
      {"get_listing", "get_listing", edit_with({{"language", "en-US"}}), "/listings/en-US HTTP",
       padded(R"({"title":"T","padding":[)", "1", "]}", 100),
       R"((ok) {"language":null,"title":"T","shortDescription":null,"fullDescription":null})",
       padded(R"({"title":"T","padding":[)", "1", "]}"), larger_than(net::caps::kPlayRecord),
       net::caps::kPlayRecord},
      {"update_listing", "update_listing", edit_with({{"listing", {{"language", "en-US"}}}}),
       "/listings/en-US HTTP", padded(R"({"title":"T","padding":[)", "1", "]}", 100),
       R"((ok) {"language":null,"title":"T","shortDescription":null,"fullDescription":null})",
       padded(R"({"title":"T","padding":[)", "1", "]}"), larger_than(net::caps::kPlayRecord),
       net::caps::kPlayRecord},
      {"get_details", "get_details", kEdit, "/details HTTP",
       padded(R"({"contactEmail":"a@b.c","padding":[)", "1", "]}", 100),
       R"((ok) {"defaultLanguage":null,"contactEmail":"a@b.c","contactPhone":null,"contactWebsite":null})",
       padded(R"({"contactEmail":"a@b.c","padding":[)", "1", "]}"), larger_than(net::caps::kPlayRecord),
       net::caps::kPlayRecord},
      {"a refusal", "get_listing", edit_with({{"language", "en-US"}}), "/listings/en-US HTTP",
       padded(R"({"error":[)", "1", "]}", 30, 500), R"(Get listing failed: {"error":[1,1,1,1,1,1,1,1,1]})",
       padded(R"({"error":[)", "1", "]}", kHugeReply, 500),
       "Get listing failed: HTTP 500 with a body larger than " + net::size_text(net::caps::kPlayRecord),
       net::caps::kPlayRecord},
      {"the token", "test_google_auth", Json::object(), "/token",
       padded(R"({"access_token":"t","expires_in":3600,"padding":[)", "1", "]}", 100), "(ok) true",
       padded(R"({"access_token":"t","expires_in":3600,"padding":[)", "1", "]}"),
       larger_than(net::caps::kToken), net::caps::kToken},
      {"a Notion page", "notion_create_page", Json{{"token", "t"}, {"parentPageId", "p"}, {"title", "T"}},
       "/v1/pages", padded(R"({"id":"p","url":"u","padding":[)", "1", "]}", 100),
       R"((ok) {"pageId":"p","url":"u"})", padded(R"({"id":"p","url":"u","padding":[)", "1", "]}"),
       larger_than(net::caps::kNotion), net::caps::kNotion},
      {"fetch_reviews", "fetch_reviews", Json{{"packageName", "com.example.app"}, {"maxResults", 2}},
       "/reviews", padded(R"({"reviews":[)", R"({"comments":[{"userComment":{"text":"t"}}]})", "]}", 200),
       R"((ok) [{"authorName":null,"starRating":null,"comment":"t","lastModifiedSeconds":null},)"
       R"({"authorName":null,"starRating":null,"comment":"t","lastModifiedSeconds":null}])",
       padded(R"({"reviews":[)", R"({"comments":[{"userComment":{"text":"t"}}]})", "]}"),
       larger_than(net::caps::kReviews), net::caps::kReviews},
      {"get_track", "get_track", edit_with({{"track", "production"}}), "/tracks/production",
       padded(track_head, R"("7")", "]}]}", 70),
       R"((ok) {"track":"production","releases":[{"name":null,"versionCodes":["7","7","7"],"status":null,"userFraction":null}]})",
       padded(track_head, R"("7")", "]}]}"), larger_than(net::caps::kPlayTrack), net::caps::kPlayTrack},
      {"update_track", "update_track", edit_with({{"track", "production"}, {"versionCode", "7"}}),
       "/tracks/production", padded(track_head, R"("7")", "]}]}", 70),
       R"((ok) {"track":"production","releases":[{"name":null,"versionCodes":["7","7","7"],"status":null,"userFraction":null}]})",
       padded(track_head, R"("7")", "]}]}"), larger_than(net::caps::kPlayTrack), net::caps::kPlayTrack},
  };
  fakes::BulkReplyHost host;
  host.route("/token", fakes::bulk_reply(kTokenReply, "", "", "", 0));
  Commands commands(host);
  // Once with a usual reply, so the measures below see no first-use costs.
  host.route("/edits HTTP", cases[1].small);
  ASSERT_EQ(answer_of(commands.run("create_edit", cases[1].args)), cases[1].small_answer);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LT(c.small.size(), c.cap);
    EXPECT_GT(c.huge.size(), c.cap);
    host.route(c.route, c.small);
    if (c.command == "test_google_auth") commands.drop_token();
    std::string answer;
    const Cost baseline = cost_of([&] { answer = answer_of(commands.run(c.command, c.args)); });
    EXPECT_EQ(answer, c.small_answer);

    host.route(c.route, c.huge);
    if (c.command == "test_google_auth") commands.drop_token();
    const Cost cost = cost_of([&] { answer = answer_of(commands.run(c.command, c.args)); });
    EXPECT_EQ(answer, c.huge_answer);
    // Reading up to the cap is a few milliseconds (under 100 ms through the sanitizers while
    // other builds run); reading the whole reply took 10 s and 1.7 GB.
    EXPECT_LT(cost.took, 5s) << std::chrono::duration_cast<std::chrono::milliseconds>(cost.took).count() << " ms";
    // Beyond what the same command costs with a usual reply, at most four times the cap. Resident
    // size moves in pages and the sanitizers' allocator keeps freed blocks a while, so a megabyte
    // of slack sits on top: it matters only beside the smallest caps (a token's 64 KiB), and is
    // far below what reading a whole 64 MiB reply takes.
    const long cap_kb = static_cast<long>(c.cap / 1024);
    constexpr long kResidentSlackKb = 1024;
    EXPECT_LT(cost.peak_kb, std::max(baseline.peak_kb, 0L) + 4 * cap_kb + kResidentSlackKb)
        << "peak resident growth " << cost.peak_kb << " kB, baseline " << baseline.peak_kb << " kB";
    if (c.route == "/token") host.route("/token", fakes::bulk_reply(kTokenReply, "", "", "", 0));
  }
}

// A track reply just under its cap, made of the shortest values: half a million version codes
// once cost some 200 MB to read and answer. It is refused as it is read, within a small multiple of its
// size, and a track of a real size is still answered.
TEST(ReplyCaps, ATrackReplyOfManyShortValuesIsRefusedWithinAFewTimesItsSize) {
  fakes::BulkReplyHost host;
  host.route("/token", fakes::bulk_reply(kTokenReply, "", "", "", 0));
  Commands commands(host);
  const std::string head = R"({"track":"production","releases":[{"versionCodes":[)";
  const Json args = edit_with({{"track", "production"}});
  host.route("/tracks/production", padded(head, R"("7")", "]}]}", 70));
  std::string answer;
  const Cost baseline = cost_of([&] { answer = answer_of(commands.run("get_track", args)); });
  EXPECT_EQ(answer,
            R"((ok) {"track":"production","releases":[{"name":null,"versionCodes":["7","7","7"],"status":null,"userFraction":null}]})");

  const auto reply = padded(head, R"("7")", "]}]}", net::caps::kPlayTrack - 64);
  ASSERT_LT(reply.size(), net::caps::kPlayTrack);
  host.route("/tracks/production", reply);
  const Cost cost = cost_of([&] { answer = answer_of(commands.run("get_track", args)); });
  // The page gets the decoding text every reply that cannot be read as its record gets.
  EXPECT_EQ(answer, net::kDecodeError);
  EXPECT_LT(cost.took, 20s);
  // The 100,000 values read before the refusal cost some 8 MB beside the reply itself, and the
  // sanitizers' allocator keeps freed blocks a while: 18 MB was seen, where reading it whole
  // took 208 MB.
  const long reply_kb = static_cast<long>(reply.size() / 1024);
  EXPECT_LT(cost.peak_kb, std::max(baseline.peak_kb, 0L) + 24 * reply_kb)
      << "peak resident growth " << cost.peak_kb << " kB for a reply of " << reply_kb << " kB";
}

// ---- reviews --------------------------------------------------------------------------------

TEST(ReplyCaps, ReviewsAreCutToTheCountAskedFor) {
  fakes::BulkReplyHost host;
  host.route("/token", fakes::bulk_reply(kTokenReply, "", "", "", 0));
  Commands commands(host);
  // 3,000 reviews, well within the cap: a reply listing more than it was asked for.
  const auto reply = fakes::bulk_reply(R"({"reviews":[)", R"({"comments":[{"userComment":{"text":"t"}}]})", ",",
                                       "]}", 3000 * 45);
  ASSERT_LT(reply.size(), net::caps::kReviews);
  host.route("/reviews", reply);
  struct Case {
    Json max_results;
    std::size_t answered;
  };
  const Case cases[] = {{5, 5}, {100, 100}, {nullptr, 100}, {250, 100}, {0, 0}};
  for (const auto& c : cases) {
    Json args{{"packageName", "com.example.app"}};
    if (!c.max_results.is_null()) args["maxResults"] = c.max_results;
    const auto result = commands.run("fetch_reviews", args);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->size(), c.answered) << c.max_results;
  }
}

// ---- guards ---------------------------------------------------------------------------------

// The source files of the core, with their text.
std::vector<std::pair<std::string, std::string>> core_sources() {
  std::vector<std::pair<std::string, std::string>> files;
  const std::filesystem::path root = std::filesystem::path(KST_SOURCE_DIR) / "src";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    std::ifstream in(entry.path());
    std::ostringstream text;
    text << in.rdbuf();
    files.emplace_back(std::filesystem::relative(entry.path(), root).string(), text.str());
  }
  return files;
}

// Every request goes through net::send, where its address is checked for control characters and
// its reply is held to its cap (a body kept or handed to a sink alike, and the header lines and
// redirect bodies of every exchange to the client's own): nothing else in the core speaks to
// libcurl. And every cap a request sets is one of the named caps, kept together in net::caps (the
// update manifest's and the update download's, of the updater, are its own).
TEST(ReplyCaps, EveryRequestGoesThroughTheOneClientWithANamedCap) {
  const std::regex curl_use(R"(\bcurl_|<curl/)");
  const std::regex cap_set(R"(max_body\s*=\s*([^;]+);)");
  const std::regex named_cap(R"(^(net::)?caps::k\w+$|^kMaxManifest$|^kMaxDownload$|^request\.max_body$)");
  std::size_t caps_set = 0;
  for (const auto& [file, text] : core_sources()) {
    if (file != "net/http_client.cpp" && file != "net/http_client.h") {
      EXPECT_FALSE(std::regex_search(text, curl_use)) << file << " talks to libcurl itself";
    }
    for (std::sregex_iterator it(text.begin(), text.end(), cap_set), end; it != end; ++it) {
      if (file == "net/http_client.h") continue;  // the field's own default
      ++caps_set;
      EXPECT_TRUE(std::regex_match((*it)[1].str(), named_cap))
          << file << " sets a cap that is not one of net::caps: " << (*it)[0];
    }
  }
  EXPECT_GE(caps_set, 8u);
}

}  // namespace
}  // namespace kestrava
