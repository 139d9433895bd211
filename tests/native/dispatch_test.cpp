/*
 * Tests the command dispatcher. match_command maps exact names to ids. run_command checks the
 * parsed JSON arguments and returns the bridge's error texts. invoke_handler combines the two: it
 * gives matched commands to a TaskRuntime and delivers each CommandResult through a callback. A
 * held listener acts as the remote host, so the tests can see whether two commands run at the same
 * time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "fakes/held_listener.h"

#include "main/dispatch.h"

namespace kestrava {
namespace {

TEST(MatchCommand, FindsEveryOwnCommandByItsExactName) {
  const char* names[] = {
      "get_track", "create_edit", "commit_edit", "delete_edit", "get_listing", "get_details",
      "list_images", "proxy_image", "analyze_aab", "upload_image", "update_track",
      "diagnose_app", "validate_edit", "upload_bundle", "fetch_reviews", "update_listing",
      "update_details", "test_google_auth", "check_app_exists", "delete_all_images",
      "search_play_store", "notion_create_page", "notion_append_blocks",
      "fetch_public_listing", "notion_test_connection", "check_connection_status",
      "set_service_account_path", "read_service_account_info"};
  // Collecting the ids in a set makes the size check prove that all 28 names map to distinct ids,
  // not only that each one matches.
  std::set<CommandId> seen;
  for (const char* name : names) {
    auto id = match_command(name);
    ASSERT_TRUE(id.has_value()) << name;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 28u);
}

TEST(MatchCommand, RefusesNearMisses) {
  // Matching is exact and case-sensitive. Spaces are not trimmed, extra or missing letters fail,
  // the empty name fails, and "plugin:...|..." keys are not own commands.
  for (const char* name : {"Get_track", "get_track ", "get_tracks", "get_detail", "", "plugin:sql|load",
                           "get_trac", "set_service_account_pathX"}) {
    EXPECT_FALSE(match_command(name).has_value()) << name;
  }
}

// One refusal case: the command name, its JSON argument text and the exact error text expected
// back.
struct ArgCase {
  const char* command;
  const char* args;
  const char* error;
};

class ArgumentRefusals : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentRefusals, AnswerTheBridgeText) {
  const auto& c = GetParam();
  AppState state;
  Endpoints endpoints;
  CommandContext ctx{state, endpoints};
  auto id = match_command(c.command);
  ASSERT_TRUE(id);
  auto result = run_command(*id, c.command, Json::parse(c.args), ctx);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), c.error);
}

// Missing keys give "missing required key". A present key of the wrong JSON kind gives "invalid
// type", while a number of the right kind but out of range gives "invalid value": for u32, both -1
// and 4294967296 (one past 4294967295) are out of range. A bad field inside a nested object is
// reported under the outer key, as `listing` is for a numeric title.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, ArgumentRefusals,
    ::testing::Values(
        ArgCase{"get_track", "{}", "command get_track missing required key packageName"},
        ArgCase{"fetch_reviews", R"({"maxResults": 5})",
                "command fetch_reviews missing required key packageName"},
        ArgCase{"update_track",
                R"({"packageName":"a","editId":"e","track":"t","versionCode":42})",
                "invalid args `versionCode` for command `update_track`: invalid type: integer "
                "`42`, expected a string"},
        ArgCase{"fetch_reviews", R"({"packageName":"a","maxResults":"50"})",
                "invalid args `maxResults` for command `fetch_reviews`: invalid type: string "
                "\"50\", expected u32"},
        ArgCase{"fetch_reviews", R"({"packageName":"a","maxResults":-1})",
                "invalid args `maxResults` for command `fetch_reviews`: invalid value: integer "
                "`-1`, expected u32"},
        ArgCase{"fetch_reviews", R"({"packageName":"a","maxResults":1.5})",
                "invalid args `maxResults` for command `fetch_reviews`: invalid type: floating "
                "point `1.5`, expected u32"},
        ArgCase{"fetch_reviews", R"({"packageName":"a","maxResults":4294967296})",
                "invalid args `maxResults` for command `fetch_reviews`: invalid value: integer "
                "`4294967296`, expected u32"},
        ArgCase{"update_listing", R"({"packageName":"a","editId":"e","listing":"x"})",
                "invalid args `listing` for command `update_listing`: invalid type: string "
                "\"x\", expected struct Listing"},
        ArgCase{"update_listing", R"({"packageName":"a","editId":"e","listing":{"title":5}})",
                "invalid args `listing` for command `update_listing`: invalid type: integer "
                "`5`, expected a string"},
        ArgCase{"create_edit", R"({"packageName":null})",
                "invalid args `packageName` for command `create_edit`: invalid type: null, "
                "expected a string"},
        ArgCase{"search_play_store", R"({"query":"q","maxResults":true})",
                "invalid args `maxResults` for command `search_play_store`: invalid type: "
                "boolean `true`, expected usize"}));

TEST(InvokeHandler, RunsCommandsAtTheSameTimeOffTheCallingThread) {
  // The host answers neither request until both wait at once: each command can only finish if
  // the other runs at the same time. Commands run one after the other, or on the calling
  // thread, would get the host's 503 once it gives up waiting.
  fakes::HeldListener host(fakes::rendezvous_of(2));
  AppState state;
  Endpoints endpoints;
  TaskRuntime runtime(1);
  CommandContext ctx{state, endpoints};
  // Each callback fulfils its own promise, so the test thread can wait on both results with a time
  // limit.
  std::promise<CommandResult> first, second;
  const auto caller = std::this_thread::get_id();
  std::thread::id first_thread, second_thread;
  // A true return means the name matched and the command was handed off; the result itself arrives
  // only through the callback.
  EXPECT_TRUE(invoke_handler("proxy_image", Json{{"url", host.url("/a.png")}},
                             [&](CommandResult r) {
                               first_thread = std::this_thread::get_id();
                               first.set_value(std::move(r));
                             },
                             ctx, runtime));
  EXPECT_TRUE(invoke_handler("proxy_image", Json{{"url", host.url("/b.png")}},
                             [&](CommandResult r) {
                               second_thread = std::this_thread::get_id();
                               second.set_value(std::move(r));
                             },
                             ctx, runtime));
  // An unknown name such as "get_tracks" is refused at once with a false return.
  EXPECT_FALSE(invoke_handler("get_tracks", Json::object(), [](CommandResult) {}, ctx, runtime));
  auto a = first.get_future();
  auto b = second.get_future();
  // The 30-second bound turns a hang into a failed test instead of a stalled run.
  ASSERT_EQ(a.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  ASSERT_EQ(b.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // The proxied image comes back as a base64 PNG data URL.
  const std::string expected = "data:image/png;base64,iVBORw==";
  EXPECT_EQ(a.get(), CommandResult(Json(expected)));
  EXPECT_EQ(b.get(), CommandResult(Json(expected)));
  // Both callbacks must run off the test thread and on two different threads, which matches the
  // rendezvous that needs both requests in flight together.
  EXPECT_NE(first_thread, caller);
  EXPECT_NE(second_thread, caller);
  EXPECT_NE(first_thread, second_thread);
}

TEST(InvokeHandler, RefusedArgumentsAnswerFromTheRuntime) {
  AppState state;
  Endpoints endpoints;
  TaskRuntime runtime(1);
  CommandContext ctx{state, endpoints};
  for (const char* name : {"get_track", "notion_create_page", "notion_append_blocks"}) {
    std::promise<CommandResult> answer;
    // Refused arguments still count as a match: invoke_handler returns true and the error text
    // arrives through the callback.
    EXPECT_TRUE(invoke_handler(name, Json::object(),
                               [&](CommandResult r) { answer.set_value(std::move(r)); }, ctx,
                               runtime));
    auto future = answer.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name;
    // The first missing key is packageName for get_track and token for both notion commands.
    const std::string key = std::string(name) == "get_track" ? "packageName" : "token";
    EXPECT_EQ(future.get().error(), "command " + std::string(name) + " missing required key " + key);
  }
}

}  // namespace
}  // namespace kestrava
