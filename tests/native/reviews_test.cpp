// Review fetching: the count rule, the item reader and the texts.
#include <gtest/gtest.h>

#include "fakes/google_session.h"
#include "main/commands.h"
#include "reviews/reviews.h"

namespace kestrava {
namespace {

using fakes::GoogleSession;
using fakes::respond;

TEST(Reviews, CountRule) {
  // The count defaults to 100 when none is given, is capped at 100, and passes smaller values,
  // including 0, through unchanged.
  EXPECT_EQ(reviews::review_count(std::nullopt), 100u);
  EXPECT_EQ(reviews::review_count(250), 100u);
  EXPECT_EQ(reviews::review_count(100), 100u);
  EXPECT_EQ(reviews::review_count(99), 99u);
  EXPECT_EQ(reviews::review_count(0), 0u);
}

TEST(Reviews, ItemReaderSkipsAndNullsFieldByField) {
  auto reply = Json::parse(R"([
    {"reviewId":"1","authorName":"Ana","comments":[{"userComment":{"text":"Great","starRating":5,
      "lastModified":{"seconds":"1700000000","nanos":1}}}]},
    {"authorName":"Skipped, no comments","comments":[]},
    {"authorName":"Skipped, developer first","comments":[{"developerComment":{"text":"Thanks"}},
      {"userComment":{"text":"late"}}]},
    {"comments":[{"userComment":{"starRating":4.0,"lastModified":{"seconds":1700000001}}}]},
    {"authorName":7,"comments":[{"userComment":{"text":3,"starRating":-1,"lastModified":{}}}]},
    {"authorName":"Bo","comments":[{"userComment":{"starRating":"4","lastModified":"x"}}]},
    {"authorName":"Wide","comments":[{"userComment":{"starRating":4294967301,
      "lastModified":{"seconds":-5}}}]},
    "not a review",
    {"authorName":"No user comment object","comments":[{"userComment":"text"}]}
  ])");
  // An item is skipped when it is not an object, when comments is empty, or when its first comment
  // has no userComment object. Other fields of the wrong type become null one by one. starRating
  // must be a whole number, so 4.0, "4" and -1 give null. 4294967301 is 2^32+5 and comes out as 5.
  // seconds is emitted as a string, from a string or a non-negative integer.
  EXPECT_EQ(
      reviews::extract_reviews(reply).dump(),
      R"([{"authorName":"Ana","starRating":5,"comment":"Great","lastModifiedSeconds":"1700000000"},)"
      R"({"authorName":null,"starRating":null,"comment":null,"lastModifiedSeconds":"1700000001"},)"
      R"({"authorName":null,"starRating":null,"comment":null,"lastModifiedSeconds":null},)"
      R"({"authorName":"Bo","starRating":null,"comment":null,"lastModifiedSeconds":null},)"
      R"({"authorName":"Wide","starRating":5,"comment":null,"lastModifiedSeconds":null}])");
}

TEST(Reviews, DiagnosticLines) {
  // Keys are listed quoted and joined by ", ", with the reviews array length, which is 0 when the
  // key is absent.
  EXPECT_EQ(
      reviews::keys_line(Json::parse(R"({"reviews":[],"tokenPagination":{}})")),
      R"([Kestrava:Reviews] API response keys: ["reviews", "tokenPagination"], reviews array length: 0)");
  EXPECT_EQ(reviews::keys_line(Json::object()),
            "[Kestrava:Reviews] API response keys: [], reviews array length: 0");
  EXPECT_EQ(reviews::body_line(Json::object()),
            "[Kestrava:Reviews] Response body (first 500 chars): {}");
  // A two-byte character straddling byte 500 is left out whole.
  Json long_reply = {{"x", std::string(493, 'a') + "\xc3\xa9" + "tail"}}; // {"x":" is 6 bytes
  auto line = reviews::body_line(long_reply);
  const std::string prefix = "[Kestrava:Reviews] Response body (first 500 chars): ";
  // The 6-byte prefix plus 493 'a's make 499 bytes. Adding the two-byte character would reach 501,
  // so the cut stops at 499.
  EXPECT_EQ(line.size() - prefix.size(), 499u);
  EXPECT_TRUE(line.ends_with("aaa"));
  EXPECT_EQ(reviews::fetching_line("http://x/reviews?maxResults=100", 12),
            "[Kestrava:Reviews] Fetching: http://x/reviews?maxResults=100 (token length: 12)");
}

TEST(Reviews, FetchAgainstTheFake) {
  GoogleSession s;
  s.fake.set_reviews_reply(Json::parse(
      R"({"reviews":[{"authorName":"Ana","comments":[{"userComment":{"text":"Great","starRating":5}}]}]})"));
  testing::internal::CaptureStdout();
  auto items = commands::fetch_reviews(s.ctx, "com.example.app", std::nullopt);
  auto printed = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ(
      items->dump(),
      R"([{"authorName":"Ana","starRating":5,"comment":"Great","lastModifiedSeconds":null}])");
  auto request = s.fake.play_requests().back();
  // With no count given, the request asks for 100 and carries the session's bearer token.
  EXPECT_EQ(request.target, s.api("/com.example.app/reviews?maxResults=100"));
  EXPECT_EQ(request.header("Authorization"), "Bearer " + s.fake.last_token());
  const std::string token = s.fake.last_token();
  // Three lines are printed in order: the address with only the token's length, the status, then
  // the keys line. No body line is printed when reviews are found.
  EXPECT_EQ(
      printed,
      "[Kestrava:Reviews] Fetching: " + s.endpoints.play_api_base +
          "/com.example.app/reviews?maxResults=100 (token length: " + std::to_string(token.size()) +
          ")\n"
          "[Kestrava:Reviews] HTTP status: 200\n"
          "[Kestrava:Reviews] API response keys: [\"reviews\"], reviews array length: 1\n");

  // The count sent in the query follows review_count: 250 becomes 100, while 99 and 0 go as given.
  for (auto [given, asked] : {std::pair{std::optional<std::uint32_t>(250), 100},
                              {std::optional<std::uint32_t>(99), 99},
                              {std::optional<std::uint32_t>(0), 0}}) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(commands::fetch_reviews(s.ctx, "com.example.app", given));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(
        s.fake.play_requests().back().target.ends_with("?maxResults=" + std::to_string(asked)));
  }
}

TEST(Reviews, EmptyRepliesAndFailures) {
  GoogleSession s;
  testing::internal::CaptureStdout();
  EXPECT_EQ(commands::fetch_reviews(s.ctx, "a.b", 5).value(), Json::array());
  auto printed = testing::internal::GetCapturedStdout();
  // When the reply has no reviews key, the result is an empty array and the body line follows the
  // keys line.
  EXPECT_NE(printed.find("API response keys: [], reviews array length: 0\n"
                         "[Kestrava:Reviews] Response body (first 500 chars): {}\n"),
            std::string::npos)
      << printed;
  // The printed output never contains the token itself.
  EXPECT_EQ(printed.find(s.fake.last_token()), std::string::npos);

  testing::internal::CaptureStdout();
  s.fake.script("GET", "/reviews", respond(403, "nope", "text/plain"));
  // A non-2xx reply fails with its status and body text. A non-JSON 200 body gives the decoding
  // error, and a dropped connection gives a network error.
  EXPECT_EQ(commands::fetch_reviews(s.ctx, "a.b", 5).error(), "Fetch reviews failed (403): nope");
  s.fake.script("GET", "/reviews", respond(200, "<html>"));
  EXPECT_EQ(commands::fetch_reviews(s.ctx, "a.b", 5).error(), "error decoding response body");
  s.fake.script("GET", "/reviews", fakes::dropped_connection());
  EXPECT_TRUE(commands::fetch_reviews(s.ctx, "a.b", 5)
                  .error()
                  .starts_with("Network error: error sending request for url ("));
  s.fake.script("GET", "/reviews", respond(200, R"({"reviews":"none"})"));
  // A reviews value that is not an array yields an empty array rather than an error.
  EXPECT_EQ(commands::fetch_reviews(s.ctx, "a.b", 5).value(), Json::array());
  testing::internal::GetCapturedStdout();
}

} // namespace
} // namespace kestrava
