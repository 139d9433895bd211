/*
 * Tests the store search path from raw HTML to the command's reply: entity decoding, quoted-value
 * extraction, the scan that pulls package ids and display names out of a search page, the JSON
 * reply built from an HTTP response, the request URL built from a query, and the search_play_store
 * command run against a fake store. Synthetic pages are built by tile() and page_of(), whose
 * padding keeps names from spilling between neighbouring ids. The scan tests pin exact byte
 * limits, first-seen de-duplication, the script-literal fallback and the rule that a limit is
 * checked only after each examined occurrence. Command tests go through run_command with Endpoints
 * aimed at the fake, and one offline test uses a closed port.
 */
#include <gtest/gtest.h>

#include "fakes/store_pages_fake.h"
#include "main/dispatch.h"
#include "storepages/store_search.h"
#include "storepages/store_text.h"

namespace kestrava {
namespace {

using storepages::SearchResult;

// One result tile of a synthetic search page: the name on the tile's container, the link inside,
// and enough markup after it that the next tile's name stays out of this one's window.
std::string tile(const std::string& id, const std::string& name_attributes = "") {
  // The 220 dots push the next tile's label past the 200-byte window after this id. The previous
  // tile's label can still fall inside the 500-byte window before it, but this tile's own label
  // lies later, and the last label wins. With an empty name_attributes the tile carries no label
  // or title at all.
  return "<div role=\"listitem\"" + name_attributes +
         "><a class=\"lnk\" href=\"/store/apps/details?id=" + id + "\"><span>" +
         std::string(220, '.') + "</span></a></div>\n";
}

// Tile i gets id prefix+i and the label "App i". With the default prefix the first tile is
// com.test.app0 named "App 0", the value the command test expects first.
std::string page_of(int tiles, const std::string& prefix = "com.test.app") {
  std::string page = "<html><body>";
  for (int i = 0; i < tiles; ++i) {
    page += tile(prefix + std::to_string(i), " aria-label=\"App " + std::to_string(i) + "\"");
  }
  return page + "</body></html>";
}

// Keeps only the package names, in result order, so a test can compare both the set and the order
// in one check.
std::vector<std::string> ids(const std::vector<SearchResult>& results) {
  std::vector<std::string> out;
  for (const auto& r : results) out.push_back(r.package_name);
  return out;
}

// ---- text functions -------------------------------------------------------------------------

TEST(HtmlEntities, DecodeTheSixEntitiesInOrder) {
  // A single encoded ampersand decodes to a plain one.
  EXPECT_EQ(storepages::decode_html_entities("R&amp;D Tools"), "R&D Tools");
  // The entities are replaced one after another with &amp; first, so a double-encoded quote
  // collapses all the way to a quote character.
  EXPECT_EQ(storepages::decode_html_entities("&amp;quot;"), "\"");
  EXPECT_EQ(storepages::decode_html_entities("&amp;lt;b&gt;"), "<b>");
  // Both the decimal and the hex form of the apostrophe decode. &nbsp; and &#34; are not among the
  // six and pass through unchanged.
  EXPECT_EQ(storepages::decode_html_entities("it&#39;s &#x27;x&#x27; &nbsp; &#34;"),
            "it's 'x' &nbsp; &#34;");
}

TEST(ExtractQuotedValue, TakesTheLastOccurrenceOfOneToOneHundredBytes) {
  // With two values for the same name, the later one is taken.
  EXPECT_EQ(storepages::extract_quoted_value(R"(a="one" a="two" b="x")", "a"), "two");
  // An empty last value gives nullopt rather than falling back to the earlier "one".
  EXPECT_EQ(storepages::extract_quoted_value(R"(a="one" a="")", "a"), std::nullopt);
  // Without a closing quote there is no value.
  EXPECT_EQ(storepages::extract_quoted_value(R"(a="unclosed)", "a"), std::nullopt);
  // Exactly 100 bytes is accepted; the next case shows that 101 is refused.
  EXPECT_EQ(storepages::extract_quoted_value("a=\"" + std::string(100, 'n') + "\"", "a"),
            std::string(100, 'n'));
  EXPECT_EQ(storepages::extract_quoted_value("a=\"" + std::string(101, 'n') + "\"", "a"),
            std::nullopt);
  // The length is counted before decoding.
  EXPECT_EQ(storepages::extract_quoted_value("a=\"" + std::string(96, 'n') + "&amp;\"", "a"),
            std::nullopt);
}

// ---- the scan -------------------------------------------------------------------------------

TEST(SearchScan, AcceptsOnlyIdsOfTheRightShape) {
  // raw is what sits between "id=" and the tile's closing quote; an empty id means the tile must
  // yield no result.
  struct Case {
    std::string raw;
    std::optional<std::string> id;
  };
  // The rules these cases pin: white space, including tab and U+3000, is trimmed from both ends.
  // An id needs at least 4 bytes and a dot. Slash, dash and any inner white space refuse it.
  // Underscores, digits, non-ASCII letters and non-ASCII numbers are accepted, but punctuation
  // such as the em dash is not. The upper bound is 199 bytes.
  const Case cases[] = {
      {"com.example.app", "com.example.app"},
      {"  com.padded\t", "com.padded"},
      {"a.b", std::nullopt},  // 3 bytes
      {"ab.c", "ab.c"},
      {"nodots", std::nullopt},
      {"com.with/slash", std::nullopt},
      {"com.with-dash", std::nullopt},
      {"com.with space", std::nullopt},
      {"com.under_score9", "com.under_score9"},
      {"com.caf\xC3\xA9", "com.caf\xC3\xA9"},         // a letter beyond ASCII
      {"com.x\xC2\xB2", "com.x\xC2\xB2"},             // superscript two, category No
      {"com.x\xE2\x80\x94y", std::nullopt},           // an em dash is no letter
      {"com.\xC2\xA0nbsp", std::nullopt},             // white space inside
      {"\xE3\x80\x80" "com.ideographic\xE3\x80\x80", "com.ideographic"},
      {"c." + std::string(197, 'x'), "c." + std::string(197, 'x')},  // 199 bytes
      {"c." + std::string(198, 'x'), std::nullopt},                  // 200 bytes
  };
  // Each raw id is wrapped in a nameless tile and scanned with a limit of 10, far above the one
  // link present.
  for (const auto& c : cases) {
    const auto results = storepages::scan_search_page(tile(c.raw), 10);
    if (c.id) {
      ASSERT_EQ(results.size(), 1u) << c.raw;
      EXPECT_EQ(results[0].package_name, *c.id);
    } else {
      EXPECT_TRUE(results.empty()) << c.raw;
    }
  }
}

// An id ends at a double quote, an apostrophe, an ampersand (query parameters after it are
// dropped) or a backslash (an escaped quote inside JSON text).
TEST(SearchScan, IdsEndAtTheFirstTerminator) {
  const std::string page =
      R"(<a href="/store/apps/details?id=com.q">)"
      "<a href='/store/apps/details?id=com.apos'>"
      R"(<a href="/store/apps/details?id=com.amp&hl=en">)"
      R"({\"u\":\"/store/apps/details?id=com.esc\"})";
  EXPECT_EQ(ids(storepages::scan_search_page(page, 10)),
            (std::vector<std::string>{"com.q", "com.apos", "com.amp", "com.esc"}));
  // No terminator after the marker: nothing to take.
  EXPECT_TRUE(storepages::scan_search_page("x/store/apps/details?id=com.open.end", 10).empty());
}

TEST(SearchScan, NamesComeFromTheLastLabelOrTitleNearTheId) {
  struct Case {
    std::string attributes;
    std::string name;
  };
  // A label is preferred over a title even when the title comes later, and among several labels
  // the last is taken. An empty label, or one longer than 100 bytes, falls back to the title. When
  // both fail the name is empty, and entities in the chosen value are decoded.
  const Case cases[] = {
      {R"( aria-label="R&amp;D Tools")", "R&D Tools"},
      {R"( aria-label="&amp;quot;Q&amp;quot;")", "\"Q\""},
      {R"( title="Only Title")", "Only Title"},
      {R"( aria-label="First" data-x="1" aria-label="Last" title="T")", "Last"},
      {R"( aria-label="" title="Fallback Title")", "Fallback Title"},
      {" aria-label=\"" + std::string(101, 'L') + "\" title=\"T2\"", "T2"},
      {" aria-label=\"\" title=\"" + std::string(101, 'T') + "\"", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto results = storepages::scan_search_page(tile("com.named.app", c.attributes), 10);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].app_name, c.name) << c.attributes;
  }
}

// The marker is 23 bytes and the id 14, so the window ends 14 + 200 = 214 bytes after the marker's
// start, which is 177 bytes after the raw id.
TEST(SearchScan, TheNameWindowReachesFiveHundredBytesBeforeAndTwoHundredAfterTheMarker) {
  const std::string marker = "/store/apps/details?id=";
  const std::string id = "com.window.app";
  const std::string label = R"(aria-label="Near")";
  // The label has to lie wholly inside the window, which starts 500 bytes before the marker.
  auto label_before = [&](std::size_t distance) {
    // distance is counted from the label's first byte to the marker's first byte. The 17-byte
    // label fills part of it and spaces fill the rest.
    return label + std::string(distance - label.size(), ' ') + marker + id + "\"";
  };
  EXPECT_EQ(storepages::scan_search_page(label_before(500), 10).at(0).app_name, "Near");
  EXPECT_EQ(storepages::scan_search_page(label_before(501), 10).at(0).app_name, "");
  // It ends marker + raw id length + 200 bytes on, 177 bytes after the raw id.
  auto title_after = [&](std::size_t gap) {
    return marker + id + "\"" + std::string(gap, ' ') + R"(title="After")";
  };
  // 23 + 14 + 1 (quote) + 163 + 13 (title="After") = 214, so the title ends exactly at the
  // window's end. With a gap of 164 it ends one byte past it.
  EXPECT_EQ(storepages::scan_search_page(title_after(163), 10).at(0).app_name, "After");
  EXPECT_EQ(storepages::scan_search_page(title_after(164), 10).at(0).app_name, "");
  // The raw length counts the white space around the id.
  const std::string padded = marker + "   " + id + "\"" + std::string(163, ' ') + R"(title="After")";
  // Three spaces make the raw id 17 bytes, moving the window's end to 217, which matches where the
  // title now ends.
  EXPECT_EQ(storepages::scan_search_page(padded, 10).at(0).app_name, "After");
}

// Results are ordered by first appearance. A repeated id keeps its first position and its first
// name, and the later copy is dropped.
TEST(SearchScan, AnIdLinkedTwiceIsReturnedOnceWithItsFirstName) {
  const std::string page = tile("com.dup.app", R"( aria-label="First Name")") +
                           tile("com.other.app", R"( aria-label="Other")") +
                           tile("com.dup.app", R"( aria-label="Second Name")");
  const auto results = storepages::scan_search_page(page, 10);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].package_name, "com.dup.app");
  EXPECT_EQ(results[0].app_name, "First Name");
  EXPECT_EQ(results[1].package_name, "com.other.app");
}

// Only four tiles are found, so the script is searched as well. The literals come after "[" and in
// escaped quotes. com.tile.0 is already known and is not repeated, and the malformed tail yields
// nothing.
TEST(SearchScan, FallbackAddsScriptLiteralIdsWhenFewerThanFiveWereFound) {
  const std::string script =
      R"(<script>data = [[1,["com.lit.one"]],["com.lit.two", 3],)"
      R"("\"com.lit.three\"",["com.tile.0"],[",["com.x"]]];</script>)";
  std::string four = page_of(4, "com.tile.") + script;
  const auto results = storepages::scan_search_page(four, 50);
  EXPECT_EQ(ids(results), (std::vector<std::string>{"com.tile.0", "com.tile.1", "com.tile.2",
                                                     "com.tile.3", "com.lit.one", "com.lit.two",
                                                     "com.lit.three"}));
  // An id found in script text carries no name.
  EXPECT_EQ(results[4].app_name, "");
  // Five from the primary scan: no fallback.
  EXPECT_EQ(storepages::scan_search_page(page_of(5, "com.tile.") + script, 50).size(), 5u);
}

// page_of(3) plus two script literals. Each scan takes one occurrence and then compares its count
// with the limit, so it can overshoot by one. Fewer than five primary results always start the
// fallback.
TEST(SearchScan, EachScanExaminesOneOccurrenceBeforeItChecksTheLimit) {
  const std::string page = page_of(3, "com.tile.") + R"(<script>[["com.lit.aa"],["com.lit.bb"]]</script>)";
  // The first fallback pair (after a comma) finds com.lit.bb; the second pair com.lit.aa.
  EXPECT_EQ(ids(storepages::scan_search_page(page, 0)),
            (std::vector<std::string>{"com.tile.0", "com.lit.bb"}));
  // The primary scan stops after two, which reaches the limit. The fallback still examines its
  // first occurrence, which gives three results.
  EXPECT_EQ(ids(storepages::scan_search_page(page, 2)),
            (std::vector<std::string>{"com.tile.0", "com.tile.1", "com.lit.bb"}));
  // All three tiles fit under 4. The fallback then adds com.lit.bb, reaches 4 and stops before
  // com.lit.aa.
  EXPECT_EQ(ids(storepages::scan_search_page(page, 4)),
            (std::vector<std::string>{"com.tile.0", "com.tile.1", "com.tile.2", "com.lit.bb"}));
  EXPECT_EQ(ids(storepages::scan_search_page(page, 10)),
            (std::vector<std::string>{"com.tile.0", "com.tile.1", "com.tile.2", "com.lit.bb",
                                      "com.lit.aa"}));
}

// Each page is cut every 7 bytes and made valid UTF-8 by lossy_utf8. The scan must come through
// every cut without failing, so its results are ignored.
TEST(SearchScan, MultiByteCharactersAtEdgesAreScannedSafely) {
  // Euro signs everywhere a window or a restart position could fall inside a character.
  std::string euros;
  for (int i = 0; i < 400; ++i) euros += "\xE2\x82\xAC";
  const std::string pages[] = {
      euros + "/store/apps/details?id=\xE2\x82\xAC\xE2\x82\xAC\"" + euros,
      euros + tile("com.euro.app", " aria-label=\"\xE2\x82\xAC\"") + euros,
      "/store/apps/details?id=\xE2\x82\xAC",
      "/store/apps/details?id=",
      "[\"com.",
      euros + "\\\"com.\xE2\x82\xAC" + euros + "\\\"",
  };
  for (const auto& page : pages) {
    for (std::size_t cut = 0; cut <= page.size(); cut += 7) {
      const std::string part = net::lossy_utf8(std::string_view(page).substr(0, cut));
      (void)storepages::scan_search_page(part, 50);
    }
  }
  // On the whole page the three-byte euro label is still read as the name.
  const auto results = storepages::scan_search_page(pages[1], 10);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].app_name, "\xE2\x82\xAC");
}

// ---- the reply and the command --------------------------------------------------------------

TEST(SearchReply, ReportsStatusLengthAndCounts) {
  // A non-success status ignores the body: htmlLength stays 0 and debugInfo names the status, with
  // an em dash.
  net::HttpResponse error;
  error.status = 503;
  error.body = "<html>busy</html>";
  EXPECT_EQ(storepages::search_reply(error, 10).dump(),
            "{\"results\":[],\"totalFound\":0,\"htmlLength\":0,"
            "\"debugInfo\":\"HTTP 503 \xE2\x80\x94 Play Store returned error\"}");

  // "<html>nothing</html>" is 20 bytes. A readable page with no ids still reports its length.
  net::HttpResponse empty;
  empty.status = 200;
  empty.body = "<html>nothing</html>";
  EXPECT_EQ(storepages::search_reply(empty, 10).dump(),
            R"({"results":[],"totalFound":0,"htmlLength":20,"debugInfo":"No results extracted )"
            R"(from 20 bytes of HTML (status 200). Play Store may be blocking scraping or )"
            R"(returning JS-only content."})");

  // The body holds three tiles, but a body error means nothing is scanned and the length is
  // reported as 0.
  net::HttpResponse cut = empty;
  cut.body = page_of(3);
  cut.body_error = "connection reset";
  EXPECT_EQ(storepages::search_reply(cut, 10).dump(),
            R"x({"results":[],"totalFound":0,"htmlLength":0,"debugInfo":"Page not read )x"
            R"x((status 200): the reply broke off (connection reset)"})x");

  // 203 is treated as success. The leading 0xFF is replaced by a three-byte U+FFFD, so the scanned
  // text is two bytes longer than the body.
  net::HttpResponse found;
  found.status = 203;
  found.body = "\xFF" + page_of(3);  // the invalid byte becomes three bytes of U+FFFD
  const Json reply = storepages::search_reply(found, 0);
  EXPECT_EQ(reply["results"], Json::array());
  // A limit of 0 empties the list, but totalFound still counts the one tile the scan examined.
  EXPECT_EQ(reply["totalFound"], 1);
  EXPECT_EQ(reply["htmlLength"], found.body.size() + 2);
  EXPECT_EQ(reply["debugInfo"], "Found 1 unique apps from " +
                                    std::to_string(found.body.size() + 2) + " bytes (status 203)");
}

TEST(SearchRequest, EncodesTheQueryByteByByte) {
  // The unreserved characters -._~ stay as they are. Space becomes %20 rather than +, / + ? are
  // escaped, and é is escaped as its two UTF-8 bytes. The c, hl and gl parameters follow the
  // query.
  const auto request = storepages::build_search_request("https://store.test", "a-b._~ /+?é");
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.url,
            "https://store.test/store/search?q=a-b._~%20%2F%2B%3F%C3%A9&c=apps&hl=en&gl=us");
}

class SearchPlayStore : public ::testing::Test {
 protected:
  // Each call gets a fresh AppState and Endpoints pointing at the fake, so no state carries over
  // between calls.
  CommandResult search(const Json& args) {
    Endpoints endpoints;
    endpoints.store_base = store.store_base();
    AppState state;
    CommandContext ctx{state, endpoints};
    return run_command(CommandId::search_play_store, "search_play_store", args, ctx);
  }
  fakes::StorePagesFake store;
};

// A 60-tile page with no maxResults: the default limit of 10 caps both the list and totalFound.
TEST_F(SearchPlayStore, SendsTheQueryAndHeadersAndScansTheReply) {
  store.serve_page(page_of(60));
  auto reply = search(Json{{"query", "photo editor & caf\xC3\xA9"}});
  ASSERT_TRUE(reply.has_value()) << reply.error();
  const auto requests = store.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target,
            "/store/search?q=photo%20editor%20%26%20caf%C3%A9&c=apps&hl=en&gl=us");
  EXPECT_EQ(requests[0].header("User-Agent"), std::string(storepages::kSearchUserAgent));
  // The exact length of the user agent is pinned as well.
  EXPECT_EQ(storepages::kSearchUserAgent.size(), 111u);
  EXPECT_EQ(requests[0].header("Accept"), "text/html,application/xhtml+xml");
  EXPECT_EQ(requests[0].header("Accept-Language"), "en-US,en;q=0.9");

  EXPECT_EQ((*reply)["results"].size(), 10u);
  EXPECT_EQ((*reply)["results"][0].dump(), R"({"packageName":"com.test.app0","appName":"App 0"})");
  EXPECT_EQ((*reply)["totalFound"], 10);
  EXPECT_EQ((*reply)["htmlLength"], page_of(60).size());
}

TEST_F(SearchPlayStore, MaxResultsLimitsTheList) {
  store.serve_page(page_of(60) + R"(<script>[["com.lit.aa"],["com.lit.bb"]]</script>)");
  struct Case {
    Json max;
    std::size_t listed;
    int total;
  };
  // Below five primary results the fallback runs and may take one more than the limit.
  const Case cases[] = {{nullptr, 10, 10}, {2, 2, 3}, {0, 0, 2}, {200, 50, 50}};
  // A null max leaves maxResults out. 200 is held to 50 even though the page has 60 tiles. With 2
  // and with 0, fewer than five primary results let the fallback add one past the list limit.
  for (const auto& c : cases) {
    Json args{{"query", "q"}};
    if (!c.max.is_null()) args["maxResults"] = c.max;
    auto reply = search(args);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ((*reply)["results"].size(), c.listed) << c.max;
    EXPECT_EQ((*reply)["totalFound"], c.total) << c.max;
  }
  // A page with only one tile: maxResults 0 lets the primary and the fallback scan take one each.
  const std::string small = page_of(1) + R"(<script>[["com.lit.aa"],["com.lit.bb"]]</script>)";
  // Scanned with maxResults 0, the single tile and com.lit.bb give a total of 2 while the list
  // stays empty.
  store.serve_page(small);
  auto reply = search(Json{{"query", "q"}, {"maxResults", 0}});
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*reply)["results"], Json::array());
  EXPECT_EQ((*reply)["totalFound"], 2);
  EXPECT_EQ((*reply)["debugInfo"],
            "Found 2 unique apps from " + std::to_string(small.size()) + " bytes (status 200)");
}

// The fake answers once with 503, and the command still succeeds with an empty result and the
// status in debugInfo.
TEST_F(SearchPlayStore, AnErrorStatusIsASuccessReplyWithTheStatus) {
  store.enqueue({503, "unavailable"});
  auto reply = search(Json{{"query", "q"}});
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->dump(), "{\"results\":[],\"totalFound\":0,\"htmlLength\":0,"
                           "\"debugInfo\":\"HTTP 503 \xE2\x80\x94 Play Store returned error\"}");
}

// The body is 51 bytes, the number debugInfo reports.
TEST_F(SearchPlayStore, APageWithoutMarkersSaysSo) {
  store.serve_page("<html><body>Please enable JavaScript.</body></html>");
  auto reply = search(Json{{"query", "q"}});
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*reply)["debugInfo"],
            "No results extracted from 51 bytes of HTML (status 200). Play Store may be blocking "
            "scraping or returning JS-only content.");
}

// The command is called directly with no maxResults. A refused connection makes an error result
// that quotes the full request URL.
TEST(SearchPlayStoreOffline, AClosedPortIsANetworkError) {
  Endpoints endpoints;
  endpoints.store_base = "http://127.0.0.1:" + std::to_string(fakes::closed_port());
  AppState state;
  CommandContext ctx{state, endpoints};
  auto reply = commands::search_play_store(ctx, "a b", std::nullopt);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "Network error: error sending request for url (" + endpoints.store_base +
                               "/store/search?q=a%20b&c=apps&hl=en&gl=us)");
}

}  // namespace
}  // namespace kestrava
