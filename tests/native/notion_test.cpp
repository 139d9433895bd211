/*
 * Tests the Notion connector from its smallest parts up to whole commands run against a local fake
 * server. split_text is checked for how it cuts long text into pieces of at most 2000 bytes. The
 * request builders and reply parsers are exercised as pure functions on plain values.
 * retry_with_backoff is driven by scripted attempt results and a recording wait function, so the
 * retry test itself never waits. The NotionCommands fixture points the endpoints at the fake and
 * runs commands through run_command. LogCapture swaps in a capturing default logger so retry
 * warnings can be counted, and a last test aims at a closed port to get a network error.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <mutex>

#include "connections/notion_api.h"
#include "fakes/notion_fake.h"
#include "main/dispatch.h"

namespace kestrava {
namespace {

using namespace std::chrono_literals;

// Records what reaches the default logger while it lives.
class LogCapture {
 public:
  // One captured record: the logger name and message text are copied out of spdlog's views, which
  // do not outlive the call.
  struct Line {
    std::string logger;
    spdlog::level::level_enum level;
    std::string text;
  };

  // The previous default logger is kept so the destructor can restore it. The new logger is named
  // "kestrava" and set to trace so every level reaches the sink.
  LogCapture() : previous_(spdlog::default_logger()), sink_(std::make_shared<Sink>()) {
    auto logger = std::make_shared<spdlog::logger>("kestrava", sink_);
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  ~LogCapture() { spdlog::set_default_logger(previous_); }

  // Filters by exact level, not at-or-above. It locks lines_mutex because base_sink's own mutex
  // covers only sink_it_, not this read from the test thread.
  std::vector<Line> lines(spdlog::level::level_enum level) const {
    std::lock_guard lock(sink_->lines_mutex);
    std::vector<Line> out;
    for (const auto& line : sink_->lines)
      if (line.level == level) out.push_back(line);
    return out;
  }

 private:
  // base_sink<std::mutex> serialises calls to sink_it_. flush_ does nothing because records go
  // straight into the vector.
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(lines_mutex);
      lines.push_back({std::string(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                       std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
    mutable std::mutex lines_mutex;
    std::vector<Line> lines;
  };
  std::shared_ptr<spdlog::logger> previous_;
  std::shared_ptr<Sink> sink_;
};

// Reduces pieces to their byte lengths so each case states its expectation as a short list of
// sizes.
std::vector<std::size_t> sizes(const std::vector<std::string>& pieces) {
  std::vector<std::size_t> out;
  for (const auto& p : pieces) out.push_back(p.size());
  return out;
}

// ---- pieces ---------------------------------------------------------------------------------

TEST(NotionPieces, FollowTheSizeAndBreakRules) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::size_t> sizes;
  };
  // A line feed sits at byte 1500 and ". " at 1800. The first piece ends just after the line feed
  // (1501 bytes), even though a full stop lies later in the 2000-byte window. The remaining 1499
  // bytes fit in one piece.
  std::string lf_and_stop(3000, 'a');
  lf_and_stop[1500] = '\n';
  lf_and_stop[1800] = '.';
  lf_and_stop[1801] = ' ';
  // With ". " at 1000 and at 1900, the last full stop in the window wins. The piece ends after the
  // '.' at 1900, giving 1901 bytes, and the blank at 1901 starts a 1099-byte piece.
  std::string stops(3000, 'b');
  stops.replace(1000, 2, ". ");
  stops.replace(1900, 2, ". ");
  // A two-byte character occupies bytes 1999 and 2000, so a cut at 2000 would split it. The piece
  // stops at 1999, and the rest is 2 + 10 = 12 bytes.
  std::string straddle = std::string(1999, 'c') + "\xC3\xA9" + std::string(10, 'c');
  std::string euros;
  while (euros.size() < 4500) euros += "\xE2\x82\xAC";
  // Exactly 2000 bytes stay in one piece while 2001 bytes split 2000 + 1. In the last case the
  // line feed is the window's final byte, so the first piece is a full 2000.
  const Case cases[] = {
      {"empty", "", {}},
      {"exactly 2000", std::string(2000, 'a'), {2000}},
      {"2001 plain", std::string(2001, 'a'), {2000, 1}},
      {"line feed wins over a later full stop", lf_and_stop, {1501, 1499}},
      {"last full stop, blank starts the next piece", stops, {1901, 1099}},
      {"character straddling byte 2000", straddle, {1999, 12}},
      {"only three-byte characters", euros, {1998, 1998, 504}},
      {"line feed at the very end of the window", std::string(1999, 'd') + "\n" + "tail",
       {2000, 4}},
  };
  for (const auto& c : cases) {
    const auto pieces = notion::split_text(c.text);
    EXPECT_EQ(sizes(pieces), c.sizes) << c.what;
    std::string joined;
    for (const auto& p : pieces) {
      joined += p;
      // Comparing each piece with its lossy_utf8 form catches a piece that starts or ends inside a
      // multi-byte character. Re-joining the pieces must give the exact input, so no byte may be
      // dropped or added.
      EXPECT_EQ(net::lossy_utf8(p), p) << c.what << ": a piece splits a character";
    }
    EXPECT_EQ(joined, c.text) << c.what;
  }
  // Break characters stay with the text: the line feed and the full stop end a piece, and the
  // blank after a stop opens the next one.
  const auto pieces = notion::split_text(lf_and_stop);
  EXPECT_EQ(pieces[0].back(), '\n');
  const auto stop_pieces = notion::split_text(stops);
  EXPECT_EQ(stop_pieces[0].back(), '.');
  EXPECT_EQ(stop_pieces[1].front(), ' ');
}

// ---- requests and replies -------------------------------------------------------------------

TEST(NotionRequests, CarryTheHeadersAndCompactSortedBodies) {
  const std::string base = "https://notion.test/v1";
  // The page id is percent-encoded, with space as %20 and slash as %2F, so a slash inside an id
  // cannot add a path segment. A GET carries no body and no Content-Type.
  const auto test = notion::build_test_connection_request(base, "secret-token", "a b/c");
  EXPECT_EQ(test.method, "GET");
  EXPECT_EQ(test.url, "https://notion.test/v1/pages/a%20b%2Fc");
  EXPECT_EQ(test.headers, (net::Headers{{"Authorization", "Bearer secret-token"},
                                        {"Notion-Version", "2022-06-28"}}));
  EXPECT_FALSE(test.body.has_value());

  // Quotes in the title are escaped in the JSON body, while the UTF-8 bytes of the accented
  // character pass through unescaped.
  const auto create =
      notion::build_create_page_request(base, "t", "1234-abcd", "Privacy \"Policy\" \xC3\xA9");
  EXPECT_EQ(create.method, "POST");
  EXPECT_EQ(create.url, "https://notion.test/v1/pages");
  EXPECT_EQ(create.headers, (net::Headers{{"Authorization", "Bearer t"},
                                          {"Notion-Version", "2022-06-28"},
                                          {"Content-Type", "application/json"}}));
  EXPECT_EQ(*create.body,
            "{\"parent\":{\"page_id\":\"1234-abcd\"},\"properties\":{\"title\":{\"title\":"
            "[{\"text\":{\"content\":\"Privacy \\\"Policy\\\" \xC3\xA9\"}}]}}}");

  const auto append = notion::build_append_blocks_request(base, "t", "p-1", "one");
  EXPECT_EQ(append.method, "PATCH");
  EXPECT_EQ(append.url, "https://notion.test/v1/blocks/p-1/children");
  // The body is compact and its keys are sorted: object, paragraph, type in the block, and text
  // before type in each rich-text item.
  EXPECT_EQ(*append.body,
            R"({"children":[{"object":"block","paragraph":{"rich_text":[{"text":{"content":"one"},)"
            R"("type":"text"}]},"type":"paragraph"}]})");
  // Empty text yields no blocks, matching split_text returning no pieces. 2001 bytes yield two
  // blocks, one per piece.
  const auto empty = notion::build_append_blocks_request(base, "t", "p-1", "");
  EXPECT_EQ(*empty.body, R"({"children":[]})");
  const auto two = notion::build_append_blocks_request(base, "t", "p", std::string(2001, 'x'));
  EXPECT_EQ(Json::parse(*two.body)["children"].size(), 2u);
}

TEST(NotionReplies, ParseToTheRecordOrTheErrorText) {
  net::HttpResponse ok;
  ok.status = 200;
  ok.body = R"({"object":"page","url":"https://notion.test/Page-1","id":"page-1"})";
  // On success, id and url are copied to pageId and url. Missing or non-string fields, or a JSON
  // array, give empty strings, while a body that is not JSON gives a decode error.
  EXPECT_EQ(notion::parse_create_page_reply(ok)->dump(),
            R"({"pageId":"page-1","url":"https://notion.test/Page-1"})");
  ok.body = R"({"id":42})";
  EXPECT_EQ(notion::parse_create_page_reply(ok)->dump(), R"({"pageId":"","url":""})");
  ok.body = "[1,2]";
  EXPECT_EQ(notion::parse_create_page_reply(ok)->dump(), R"({"pageId":"","url":""})");
  ok.body = "<html>proxy</html>";
  EXPECT_EQ(notion::parse_create_page_reply(ok).error(), "error decoding response body");

  net::HttpResponse refused;
  refused.status = 404;
  refused.body = R"({"object":"error","status":404,"code":"object_not_found"})";
  // A failing status produces the status and the raw body in the error text, with no parsing of
  // the body.
  EXPECT_EQ(notion::parse_create_page_reply(refused).error(),
            R"(Notion API error (404): {"object":"error","status":404,"code":"object_not_found"})");
  refused.status = 400;
  refused.body = "bad";
  EXPECT_EQ(notion::parse_append_blocks_reply(refused).error(), "Notion append error (400): bad");

  net::HttpResponse appended;
  appended.status = 200;
  appended.body = "not even json";
  // A successful append ignores its body entirely, returning null even for text that is not JSON.
  EXPECT_TRUE(notion::parse_append_blocks_reply(appended)->is_null());
  // Connection testing reports only the status: 200 gives true even with an unreadable body, and
  // 302 gives false.
  EXPECT_EQ(notion::parse_test_connection_reply(appended), true);
  appended.status = 302;
  EXPECT_EQ(notion::parse_test_connection_reply(appended), false);
}

// ---- retry ----------------------------------------------------------------------------------

TEST(NotionRetry, WaitsAndLogsBetweenRetryableFailures) {
  struct Case {
    const char* what;
    std::vector<notion::AttemptResult> answers;
    std::size_t attempts;
    std::vector<std::chrono::milliseconds> waits;
    CommandResult result;
  };
  // The second member marks the failure as retryable.
  const notion::AttemptResult busy{fail("Notion API error (503): busy"), true};
  // Cases in order: two retryable failures then success take 3 attempts with waits of 500ms then
  // 1000ms, doubling. Three failures exhaust all 3 attempts and return the last error without a
  // third wait. A failure marked not retryable stops at once, whatever its words say.
  const Case cases[] = {
      {"503, 503, 200", {busy, busy, {Json("ok")}}, 3, {500ms, 1000ms}, Json("ok")},
      {"three failures",
       {{fail("Network error: a"), true}, {fail("Network error: b"), true}, {fail("c"), true}},
       3, {500ms, 1000ms}, fail("c")},
      {"not retryable", {{fail("Notion API error (400): invalid"), false}, {Json("never")}},
       1, {}, fail("Notion API error (400): invalid")},
      {"the flag decides, not the words",
       {{fail("Notion API error (409): connection lost"), false}, {Json(1)}}, 1, {},
       fail("Notion API error (409): connection lost")},
      {"first try", {{Json(nullptr)}}, 1, {}, Json(nullptr)},
  };
  for (const auto& c : cases) {
    LogCapture log;
    std::size_t calls = 0;
    std::vector<std::chrono::milliseconds> waits;
    // Answers are served by index through at(), so an attempt beyond the script throws instead of
    // reading past the end. The second callable records each wait instead of sleeping.
    const auto result = notion::retry_with_backoff(
        [&] { return c.answers.at(calls++); },
        [&](std::chrono::milliseconds wait) { waits.push_back(wait); });
    EXPECT_EQ(calls, c.attempts) << c.what;
    EXPECT_EQ(waits, c.waits) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    // Each wait is preceded by exactly one warning.
    EXPECT_EQ(log.lines(spdlog::level::warn).size(), c.waits.size()) << c.what;
  }
  // Whole seconds print as seconds and anything else in milliseconds: 1000ms gives "1s", 1500ms
  // gives "1500ms".
  EXPECT_EQ(notion::format_wait(500ms), "500ms");
  EXPECT_EQ(notion::format_wait(1000ms), "1s");
  EXPECT_EQ(notion::format_wait(1500ms), "1500ms");
}

// ---- the commands against the fake ----------------------------------------------------------

class NotionCommands : public ::testing::Test {
 protected:
  // The fixture aims notion_base at the fake. run builds a fresh AppState per command, but the
  // fake's queued answers persist and are served one per request in order.
  NotionCommands() { endpoints.notion_base = notion.notion_base(); }
  CommandResult run(CommandId id, const char* name, const Json& args) {
    AppState state;
    CommandContext ctx{state, endpoints};
    return run_command(id, name, args, ctx);
  }
  fakes::NotionFake notion;
  Endpoints endpoints;
};

TEST_F(NotionCommands, TestConnectionAnswersTheStatusOnceWithoutRetrying) {
  // The first answer pads its JSON with 100000 leading spaces and still yields true. The 503
  // yields false without a retry, as the request count of 2 shows.
  notion.answer_json(200, std::string(100000, ' ') + "{}");
  notion.answer_json(503, R"({"code":"service_unavailable"})");
  const Json args{{"token", "secret_abc"}, {"pageId", "a b/c"}};
  EXPECT_EQ(run(CommandId::notion_test_connection, "notion_test_connection", args), Json(true));
  EXPECT_EQ(run(CommandId::notion_test_connection, "notion_test_connection", args), Json(false));
  const auto requests = notion.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/v1/pages/a%20b%2Fc");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret_abc");
  EXPECT_EQ(requests[0].header("Notion-Version"), "2022-06-28");
}

// One command consumes the two 503 answers and then the 200, sending the same POST body all three
// times.
TEST_F(NotionCommands, CreatePageSucceedsOnTheThirdAttemptWithTwoWarnings) {
  LogCapture log;
  notion.answer_json(503, "unavailable");
  notion.answer_json(503, "unavailable");
  notion.answer_json(200, R"({"id":"new-page","url":"https://notion.test/new-page"})");
  const auto result =
      run(CommandId::notion_create_page, "notion_create_page",
          Json{{"token", "secret_abc"}, {"parentPageId", "parent-1"}, {"title", "Policy"}});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->dump(), R"({"pageId":"new-page","url":"https://notion.test/new-page"})");

  const auto requests = notion.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/v1/pages");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.body, requests[0].body);
  }
  EXPECT_EQ(Json::parse(requests[0].body)["parent"]["page_id"], "parent-1");

  const auto warnings = log.lines(spdlog::level::warn);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].logger, "kestrava");
  EXPECT_EQ(warnings[0].text,
            "Retrying after 500ms (attempt 1/2): Notion API error (503): unavailable");
  EXPECT_EQ(warnings[1].text,
            "Retrying after 1s (attempt 2/2): Notion API error (503): unavailable");
  for (const auto& w : warnings) EXPECT_EQ(w.text.find("secret_abc"), std::string::npos);
}

// The 200 answer yields null, and the 400 becomes an error carrying its body. Because the 400 is
// not retried, only two requests arrive.
TEST_F(NotionCommands, AppendBlocksEncodesThePageIdAndStopsAtARefusal) {
  notion.answer_json(200, "{}");
  notion.answer_json(400, R"({"code":"validation_error"})");
  const Json args{{"token", "t"}, {"pageId", "a b/c"}, {"textContent", "Hello.\nWorld"}};
  const auto ok = run(CommandId::notion_append_blocks, "notion_append_blocks", args);
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_TRUE(ok->is_null());
  const auto refused = run(CommandId::notion_append_blocks, "notion_append_blocks", args);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), R"(Notion append error (400): {"code":"validation_error"})");

  const auto requests = notion.requests();
  ASSERT_EQ(requests.size(), 2u);  // no retry of the refusal
  EXPECT_EQ(requests[0].method, "PATCH");
  EXPECT_EQ(requests[0].target, "/v1/blocks/a%20b%2Fc/children");
  // Text under 2000 bytes goes out as a single paragraph, its line feed intact.
  EXPECT_EQ(Json::parse(requests[0].body)["children"][0]["paragraph"]["rich_text"][0]["text"]
                                                          ["content"],
            "Hello.\nWorld");
}

// closed_port gives a port with no listener. The command is called directly rather than through
// run_command, and the error names the full request URL built from notion_base plus "/pages/p".
TEST(NotionOffline, AClosedPortIsANetworkError) {
  Endpoints endpoints;
  endpoints.notion_base = "http://127.0.0.1:" + std::to_string(fakes::closed_port()) + "/v1";
  AppState state;
  CommandContext ctx{state, endpoints};
  const auto result = commands::notion_test_connection(ctx, "t", "p");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(),
            "Network error: error sending request for url (" + endpoints.notion_base + "/pages/p)");
}

}  // namespace
}  // namespace kestrava
