/*
 * Exercises the public store-listing reader. parse_listing_page turns a fetched page into a fixed
 * set of string fields. listing_reply adds an HTTP status and a read error on top of that. The
 * fetch_public_listing command, run through run_command against a fake store, builds the request
 * address and returns the same record. Each page is a literal string that holds the markers a
 * field is looked for under, and fallback markers are tried when the first one is absent.
 */
#include <gtest/gtest.h>

#include "fakes/store_pages_fake.h"
#include "main/dispatch.h"
#include "storepages/public_listing.h"
#include "storepages/store_text.h"

namespace kestrava {
namespace {

// 298 ASCII bytes, then a three-byte character straddling byte 300, then more text.
const std::string kLongDescription = std::string(298, 'd') + "\xE2\x82\xAC" + " and more text";

// Every field has its first-choice marker here. og:title wins over both the title tag and the
// structured data's name, and og:description wins over the description meta. The structured-data
// block supplies developer, category and rating. No marker exists for lastUpdated, so it stays
// empty.
const std::string kFullPage =
    "<html><head><title>Snap &amp; Sketch - Apps on Google Play</title>\n"
    "<meta property=\"og:title\" content=\"Snap &amp; Sketch\">\n"
    "<meta property=\"og:description\" content=\"" + kLongDescription + "\">\n"
    "<meta name=\"description\" content=\"Not this one\">\n"
    "<meta property=\"og:image\" content=\"https://img.test/icons/snap.png\">\n"
    "<script type=\"application/ld+json\">{\"@type\":\"SoftwareApplication\","
    "\"name\":\"Snap\",\"applicationCategory\":\"GAME_PUZZLE\","
    "\"author\":{\"name\":\"Quillfern Labs\"},"
    "\"aggregateRating\":{\"@type\":\"AggregateRating\",\"ratingValue\":\"4.4\","
    "\"ratingCount\":\"12345\"}}</script>\n"
    "<script>var d = {\"numDownloads\":\"1,000,000+\"};</script>\n"
    "</head><body></body></html>";

// Holds only fallback markers: a title tag with a leading newline and spaces, the plain
// description meta with &quot; entities, bare numeric ratingValue and ratingCount, and a Downloads
// label followed by text after '>>'.
const std::string kFallbackPage =
    "<html><head><title>\n  Quiet Notes &amp; More - Apps on Google Play</title>\n"
    "<meta name=\"description\" content=\"Short &quot;notes&quot;\">\n"
    "<script>x = {\"ratingValue\": 4.3, \"ratingCount\": 321, \"b\":1};</script>\n"
    "<div class=\"label\">Downloads</div> >>50,000+ </div>\n"
    "</head></html>";

// Fixes the package name, so each test checks only what the page itself contributes.
Json listing(const std::string& page) { return storepages::parse_listing_page("com.test.app", page); }

TEST(PublicListingPage, ReadsEveryFieldFromAFullPage) {
  // Comparing the dumped text also fixes the key order. The description is 301 bytes, over the 300
  // limit. A cut at 300 would land inside the three-byte character, so the cut backs off to 298
  // bytes and appends '...'.
  EXPECT_EQ(listing(kFullPage).dump(),
            "{\"packageName\":\"com.test.app\",\"appName\":\"Snap & Sketch\","
            "\"developer\":\"Quillfern Labs\",\"description\":\"" + std::string(298, 'd') +
                "...\",\"rating\":\"4.4\",\"ratingCount\":\"12345\",\"installs\":\"1,000,000+\","
                "\"category\":\"GAME_PUZZLE\",\"lastUpdated\":\"\","
                "\"iconUrl\":\"https://img.test/icons/snap.png\",\"fetchError\":null}");
}

TEST(PublicListingPage, FallsBackToTheOtherMarkers) {
  const Json page = listing(kFallbackPage);
  EXPECT_EQ(page["appName"], "Quiet Notes &amp; More");  // trimmed, not decoded
  // The description meta is entity-decoded, unlike the title-tag fallback above it.
  EXPECT_EQ(page["description"], "Short \"notes\"");
  EXPECT_EQ(page["rating"], "4.3");
  EXPECT_EQ(page["ratingCount"], "321");
  // The value is taken after a '>' that follows the Downloads label and is trimmed of spaces. The
  // case table below shows that a number with no such '>' yields nothing.
  EXPECT_EQ(page["installs"], "50,000+");
  EXPECT_EQ(page["developer"], "");
  EXPECT_EQ(page["iconUrl"], "");
  EXPECT_TRUE(page["fetchError"].is_null());
}

TEST(PublicListingPage, APageWithoutMarkersGivesEmptyFields) {
  // A page with no markers still yields every key, each as an empty string. fetchError stays null
  // because the page itself was read.
  EXPECT_EQ(listing("<html>changed layout</html>").dump(),
            R"({"packageName":"com.test.app","appName":"","developer":"","description":"",)"
            R"("rating":"","ratingCount":"","installs":"","category":"","lastUpdated":"",)"
            R"("iconUrl":"","fetchError":null})");
}

TEST(PublicListingPage, CutsTheDescriptionAtACharacterBoundary) {
  // Builds a page whose only marker is og:description, so the truncation rule is seen alone.
  auto description_of = [](const std::string& text) {
    return listing("<meta property=\"og:description\" content=\"" + text + "\">")["description"]
        .get<std::string>();
  };
  // 300 bytes pass whole, while 301 are cut to 300 and '...' is appended.
  EXPECT_EQ(description_of(std::string(300, 'a')), std::string(300, 'a'));
  EXPECT_EQ(description_of(std::string(301, 'a')), std::string(300, 'a') + "...");
  // 299 ASCII bytes plus a two-byte character make 301 bytes. A cut at byte 300 would split the
  // character, so only the 299 are kept.
  EXPECT_EQ(description_of(std::string(299, 'a') + "\xC3\xA9"), std::string(299, 'a') + "...");
  // 298 bytes plus the two-byte character end exactly at 300, so the character survives before the
  // ellipsis.
  EXPECT_EQ(description_of(std::string(298, 'a') + "\xC3\xA9" + "b"),
            std::string(298, 'a') + "\xC3\xA9" + "...");
  // The length is measured after decoding: 305 bytes of source, 301 decoded.
  EXPECT_EQ(description_of(std::string(300, 'a') + "&amp;"), std::string(300, 'a') + "...");
  // 299 bytes plus the decoded '&' make exactly 300, so nothing is cut.
  EXPECT_EQ(description_of(std::string(299, 'a') + "&amp;"), std::string(299, 'a') + "&");
}

TEST(PublicListingPage, RatingSourcesAndTheirTests) {
  struct Case {
    std::string page;
    std::string rating;
  };
  // Each fragment is tried alone. An aggregateRating value is taken as is, even when it is not
  // numeric. A bare ratingValue must parse as a float, or the 'star rating' content is used
  // instead. score must also lie between 1 and 5, so 0, 7 and nan give nothing while "5" passes. A
  // 'Rated … stars' phrase takes short values such as 'Inf' but not '4.6789'.
  const Case cases[] = {
      {R"("aggregateRating":{"ratingValue":"4.1","x":1})", "4.1"},
      {R"("aggregateRating":{"ratingValue":"not tested"})", "not tested"},
      {R"("ratingValue": 4.3, )", "4.3"},
      {R"("ratingValue":"3.9",)", "3.9"},
      {R"("ratingValue": high, "star rating" content="4.0")", "4.0"},
      {R"(<div aria-label="star rating" content="3.3">)", "3.3"},
      {"Rated 4.6 stars out of five", "4.6"},
      {"Rated 4.6789 stars", ""},  // 6 bytes
      {"Rated Inf stars", "Inf"},
      {R"("score": 4.2, )", "4.2"},
      {R"("score": 0, )", ""},
      {R"("score": 7, )", ""},
      {R"("score":"5",)", "5"},
      {R"("score": nan, )", ""},
      {R"("score": 1e0, )", "1e0"},
      {R"("ratingValue": +4.5e0, )", "+4.5e0"},
      {R"("ratingValue": 0x4, )", ""},
      {R"("ratingValue": ., )", ""},
  };
  // Streams the fragment into the failure message, so a failing case names itself.
  for (const auto& c : cases) EXPECT_EQ(listing(c.page)["rating"], c.rating) << c.page;
}

TEST(PublicListingPage, RatingCountAndInstallSources) {
  struct Case {
    std::string page;
    std::string field;
    std::string value;
  };
  // A ratingCount value is taken as written, quoted or bare. userRatingCount and reviews must be
  // whole numbers with an optional '+' that fit in 64 bits. 18446744073709551615 is the largest
  // unsigned 64-bit value and passes, while one more fails. The developer name keeps its entity
  // undecoded.
  const Case cases[] = {
      {R"("ratingCount":"900")", "ratingCount", "900"},
      {R"("ratingCount": "901" ,)", "ratingCount", "901"},
      {R"("ratingCount": anything ,)", "ratingCount", "anything"},
      {R"("userRatingCount": 77,)", "ratingCount", "77"},
      {R"("reviews": 1234,)", "ratingCount", "1234"},
      {R"("reviews":"+1234",)", "ratingCount", "+1234"},
      {R"("reviews": 12.5,)", "ratingCount", ""},
      {R"("reviews": -3,)", "ratingCount", ""},
      {R"("reviews": +,)", "ratingCount", ""},
      {R"("reviews": 18446744073709551616,)", "ratingCount", ""},
      {R"("reviews": 18446744073709551615,)", "ratingCount", "18446744073709551615"},
      {R"("installCount":"5,000+")", "installs", "5,000+"},
      {"<p>Downloads</div>500</div>", "installs", ""},
      {"<p>Downloads</div>>1K+</div>", "installs", "1K+"},
      {R"("author":{"name":"Nimbus &amp; Co"})", "developer", "Nimbus &amp; Co"},
  };
  for (const auto& c : cases) EXPECT_EQ(listing(c.page)[c.field], c.value) << c.page;
}

TEST(StoreText, FloatGrammarIsTheStandardConversions) {
  // Only whole strings are accepted. Surrounding spaces, hex, comma decimals and partial forms
  // such as 'in' or 'nan(1)' are refused, while infinities, NaN and the overflowing 1e400 are
  // accepted.
  for (const char* yes : {"4", "4.5", "-4.5", "+4", ".5", "5.", "1e5", "1E-5", "inf", "INF",
                          "-Infinity", "NaN", "1e400"}) {
    EXPECT_TRUE(storepages::parses_as_float(yes)) << yes;
  }
  for (const char* no : {"", " 4", "4 ", ".", "e5", "1e", "0x1", "4,5", "in", "nan(1)", "++1"}) {
    EXPECT_FALSE(storepages::parses_as_float(no)) << no;
  }
  // The range check includes its upper bound 5. It rejects 1e400 even though that string parses as
  // a float.
  EXPECT_TRUE(storepages::parses_as_float_between("+5", 1, 5));
  EXPECT_FALSE(storepages::parses_as_float_between("1e400", 1, 5));
  EXPECT_FALSE(storepages::parses_as_float_between("5.0001", 1, 5));
}

// A 404 status discards even a full page. Every field stays empty and fetchError carries the
// status.
TEST(PublicListingReply, AnErrorStatusLeavesTheFieldsEmpty) {
  net::HttpResponse response;
  response.status = 404;
  response.body = kFullPage;
  EXPECT_EQ(storepages::listing_reply("com.gone.app", response).dump(),
            R"({"packageName":"com.gone.app","appName":"","developer":"","description":"",)"
            R"("rating":"","ratingCount":"","installs":"","category":"","lastUpdated":"",)"
            R"("iconUrl":"","fetchError":"HTTP 404: App may not exist or page is unavailable"})");
  // With status 200 but a body_error set, the page is likewise left unparsed, and the error text
  // names both the status and the read error.
  response.status = 200;
  response.body_error = "connection reset";
  EXPECT_EQ(storepages::listing_reply("com.cut.app", response)["appName"], "");
  EXPECT_EQ(storepages::listing_reply("com.cut.app", response)["fetchError"],
            "Page not read (status 200): the reply broke off (connection reset)");
}

class FetchPublicListing : public ::testing::Test {
 protected:
  // Each fetch builds a fresh AppState and Endpoints aimed at the fake store, so tests share only
  // the fake's recorded requests.
  CommandResult fetch(const std::string& package) {
    Endpoints endpoints;
    endpoints.store_base = store.store_base();
    AppState state;
    CommandContext ctx{state, endpoints};
    return run_command(CommandId::fetch_public_listing, "fetch_public_listing",
                       Json{{"packageName", package}}, ctx);
  }
  fakes::StorePagesFake store;
};

TEST_F(FetchPublicListing, RequestsTheDetailsPageAndReadsIt) {
  store.serve_page(kFullPage);
  auto reply = fetch("com.snap.sketch");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  const auto requests = store.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The package goes into the id parameter, followed by fixed hl and gl parameters, and no
  // Accept-Language header is sent.
  EXPECT_EQ(requests[0].target, "/store/apps/details?id=com.snap.sketch&hl=en&gl=us");
  EXPECT_EQ(requests[0].header("User-Agent"),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36");
  // The constant is 60 bytes, the length of the header string checked above.
  EXPECT_EQ(storepages::kListingUserAgent.size(), 60u);
  EXPECT_FALSE(requests[0].header("Accept-Language").has_value());
  EXPECT_EQ((*reply)["packageName"], "com.snap.sketch");
  EXPECT_EQ((*reply)["appName"], "Snap & Sketch");
  EXPECT_EQ((*reply)["description"], std::string(298, 'd') + "...");
}

TEST_F(FetchPublicListing, ATypedValueCannotAddQueryParameters) {
  store.serve_page("<html></html>");
  auto reply = fetch("com.x&hl=de&extra=1 #frag");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  // Reserved characters are percent-encoded ('&' as %26, '=' as %3D, space as %20, '#' as %23), so
  // they stay inside id. The reply still echoes the raw package name.
  EXPECT_EQ(store.requests().at(0).target,
            "/store/apps/details?id=com.x%26hl%3Dde%26extra%3D1%20%23frag&hl=en&gl=us");
  EXPECT_EQ((*reply)["packageName"], "com.x&hl=de&extra=1 #frag");
}

TEST_F(FetchPublicListing, A404IsReportedInFetchError) {
  store.enqueue({404, "<html>Not Found</html>"});
  auto reply = fetch("com.gone.app");
  // Even a 404 returns a successful command result; the failure shows only in fetchError.
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ((*reply)["fetchError"], "HTTP 404: App may not exist or page is unavailable");
  EXPECT_EQ((*reply)["appName"], "");
  EXPECT_EQ((*reply)["lastUpdated"], "");
}

TEST(FetchPublicListingOffline, AClosedPortIsANetworkError) {
  Endpoints endpoints;
  endpoints.store_base = "http://127.0.0.1:" + std::to_string(fakes::closed_port());
  AppState state;
  CommandContext ctx{state, endpoints};
  auto reply = commands::fetch_public_listing(ctx, "com.a.b");
  // A connection failure, unlike an HTTP error status, makes the command itself fail, and the
  // message carries the full request URL.
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "Network error: error sending request for url (" + endpoints.store_base +
                               "/store/apps/details?id=com.a.b&hl=en&gl=us)");
}

}  // namespace
}  // namespace kestrava
