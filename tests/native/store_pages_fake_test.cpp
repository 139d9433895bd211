/*
 * "Tests the fake store-page host together with the page builders and the parsers that read their
 * pages. Pages from store_search_page and store_details_page are scripted per query or package id,
 * then read back through run_command with store_base pointed at the fake, so search_play_store and
 * fetch_public_listing go through their own request and parse paths. The fake serves scripted
 * answers in turn, logs each request with a wall-clock time, and can be scripted over HTTP once
 * its control routes are enabled; reset clears both the scripts and the log."
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include "fakes/store_pages.h"
#include "fakes/store_pages_fake.h"
#include "main/dispatch.h"
#include "storepages/public_listing.h"
#include "storepages/store_search.h"

namespace kestrava {
namespace {

using fakes::StoreApp;

// "Builds a StoreApp with the id, name, developer and rating set; every other field stays empty
// unless a test sets it."
StoreApp named(std::string id, std::string name, std::string developer = "", std::string rating = "") {
  StoreApp app;
  app.id = std::move(id);
  app.name = std::move(name);
  app.developer = std::move(developer);
  app.rating = std::move(rating);
  return app;
}

class StorePages : public ::testing::Test {
 protected:
  // "Each command gets fresh state and endpoints, so a reply depends on earlier calls only through
  // the fake's scripts and log."
  CommandResult run(CommandId id, const char* name, const Json& args) {
    Endpoints endpoints;
    endpoints.store_base = store.store_base();
    AppState state;
    CommandContext ctx{state, endpoints};
    return run_command(id, name, args, ctx);
  }
  CommandResult search(const std::string& query) {
    return run(CommandId::search_play_store, "search_play_store", Json{{"query", query}});
  }
  CommandResult details(const std::string& id) {
    return run(CommandId::fetch_public_listing, "fetch_public_listing", Json{{"packageName", id}});
  }
  fakes::StorePagesFake store;
};

// ---- the page builder -----------------------------------------------------------------------

TEST_F(StorePages, SearchPagesReadBackEveryIdAndNameInOrder) {
  // "Names carry &, quotes, angle brackets, an apostrophe, non-ASCII bytes, an empty string and
  // 100 characters, so the builder's escaping and the parser's unescaping must agree; seven tiles
  // are more than the five below which the script-literal scan adds nothing."
  const std::vector<StoreApp> apps = {
      named("com.quillfern.rise", "Rise & Knead: Starter \"Log\"", "Quillfern", "4.6"),
      named("app.zorvik.crumb_9", "Crumb <Journal> it's yours"),
      named("com.lunet.caf\xC3\xA9", "Caf\xC3\xA9 Timer"),
      named("com.nameless.app", ""),
      named("com.long.name", std::string(100, 'N')),
      named("com.e.f6", "Sixth"),
      named("com.e.f7", "Seventh"),
  };
  store.set_search("sourdough", {{200, fakes::store_search_page(apps)}});
  auto reply = search("sourdough");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  // "Results come back one per tile, in page order, with nothing dropped or added."
  ASSERT_EQ((*reply)["results"].size(), apps.size());
  for (std::size_t i = 0; i < apps.size(); ++i) {
    EXPECT_EQ((*reply)["results"][i]["packageName"], apps[i].id);
    EXPECT_EQ((*reply)["results"][i]["appName"], apps[i].name) << apps[i].id;
  }
  // Fewer than five tiles leave the script-literal scan nothing to add.
  const auto few = storepages::scan_search_page(
      fakes::store_search_page({named("com.only.one", "Only")}), 10);
  ASSERT_EQ(few.size(), 1u);
  EXPECT_EQ(few[0].app_name, "Only");
}

TEST_F(StorePages, DetailsPagesReadBackEveryField) {
  StoreApp full = named("com.quillfern.rise", "Rise & Knead", "Quillfern Labs", "4.6");
  full.rating_count = "12840";
  full.installs = "100,000+";
  full.category = "FOOD_AND_DRINK";
  full.description = "Feed your starter on time & bake \"better\" bread.";
  full.icon_url = "http://127.0.0.1:1/icons/rise.png";
  store.set_details(full.id, {{200, fakes::store_details_page(full)}});
  auto reply = details(full.id);
  ASSERT_TRUE(reply.has_value()) << reply.error();
  // "Comparing dumped text checks key order too; lastUpdated reads empty because StoreApp has no
  // such field, and fetchError is null on success."
  EXPECT_EQ(reply->dump(),
            Json({{"packageName", full.id}, {"appName", full.name}, {"developer", full.developer},
                  {"description", full.description}, {"rating", full.rating},
                  {"ratingCount", full.rating_count}, {"installs", full.installs},
                  {"category", full.category}, {"lastUpdated", ""}, {"iconUrl", full.icon_url},
                  {"fetchError", nullptr}})
                .dump());

  // Every field left out reads back empty, each alone as well as all together.
  const StoreApp bare = named("com.bare.app", "");
  // A page built with every field empty parses exactly like an empty document.
  EXPECT_EQ(storepages::parse_listing_page(bare.id, fakes::store_details_page(bare)),
            storepages::parse_listing_page(bare.id, "<html></html>"));
  // "Clears one field of the full app, then checks that its key reads empty and every other key
  // matches the full page, so no field's value is read from another's place."
  const auto without = [&](auto clear, const char* key) {
    StoreApp app = full;
    clear(app);
    const Json read = storepages::parse_listing_page(app.id, fakes::store_details_page(app));
    EXPECT_EQ(read[key], "") << key;
    Json rest = read;
    rest.erase(key);
    Json expected = storepages::parse_listing_page(full.id, fakes::store_details_page(full));
    expected.erase(key);
    EXPECT_EQ(rest, expected) << key;
  };
  without([](StoreApp& a) { a.name.clear(); }, "appName");
  without([](StoreApp& a) { a.developer.clear(); }, "developer");
  without([](StoreApp& a) { a.description.clear(); }, "description");
  without([](StoreApp& a) { a.rating.clear(); }, "rating");
  without([](StoreApp& a) { a.rating_count.clear(); }, "ratingCount");
  without([](StoreApp& a) { a.installs.clear(); }, "installs");
  without([](StoreApp& a) { a.category.clear(); }, "category");
  without([](StoreApp& a) { a.icon_url.clear(); }, "iconUrl");
}

// ---- the host -------------------------------------------------------------------------------

TEST_F(StorePages, AnswersAreUsedInTurnAndTheLastRepeats) {
  const std::string page = fakes::store_details_page(named("com.a.b", "Second"));
  // "Answers are served in order, 503 then 200, and the last answer repeats for every later
  // request."
  store.set_details("com.a.b", {{503, ""}, {200, page}});
  std::vector<Json> replies;
  for (int i = 0; i < 3; ++i) replies.push_back(*details("com.a.b"));
  // A non-200 status becomes fetchError text rather than a failed command.
  EXPECT_EQ(replies[0]["fetchError"], "HTTP 503: App may not exist or page is unavailable");
  EXPECT_EQ(replies[1]["appName"], "Second");
  EXPECT_EQ(replies[2]["appName"], "Second");

  // An unscripted id, an unscripted query and an unknown path are not found.
  EXPECT_EQ((*details("com.other.app"))["fetchError"],
            "HTTP 404: App may not exist or page is unavailable");
  store.set_search("a b", {{200, fakes::store_search_page({named("com.a.b", "AB")})}});
  EXPECT_EQ((*search("a b"))["results"].size(), 1u);
  // "An unscripted search query gets 404, which is reported in debugInfo rather than as an error."
  EXPECT_EQ((*search("a c"))["debugInfo"], "HTTP 404 \xE2\x80\x94 Play Store returned error");

  const auto log = store.log();
  // "Six requests: three details fetches for com.a.b, one for com.other.app and two searches."
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0].target, "/store/apps/details?id=com.a.b&hl=en&gl=us");
  EXPECT_EQ(log[3].target, "/store/apps/details?id=com.other.app&hl=en&gl=us");
  // "The space in the query is sent as %20, and the search path adds the fixed c, hl and gl
  // parameters."
  EXPECT_EQ(log[4].target, "/store/search?q=a%20b&c=apps&hl=en&gl=us");
  for (std::size_t i = 1; i < log.size(); ++i) EXPECT_LE(log[i - 1].at_ms, log[i].at_ms);
  // "A value above 1.6e12 rules out a clock that counts from process start."
  EXPECT_GT(log[0].at_ms, 1'600'000'000'000);  // wall-clock milliseconds

  // "reset drops both the log and the scripts, so com.a.b falls back to 404."
  store.reset();
  EXPECT_TRUE(store.log().empty());
  EXPECT_EQ((*details("com.a.b"))["fetchError"], "HTTP 404: App may not exist or page is unavailable");
}

TEST_F(StorePages, ControlRoutesScriptTheHostFromAnotherProcess) {
  store.enable_control_routes();
  httplib::Client client(store.base_url());
  auto post = [&](const std::string& route, const Json& body) {
    // A failed connection reports -1 so it cannot pass for any HTTP status.
    auto res = client.Post("/_fake/" + route, body.dump(), "application/json");
    return res ? res->status : -1;
  };
  const std::string page = fakes::store_search_page({named("com.x.y", "X Y")});
  // "Each control body names its target and a non-empty list of answers; search and details
  // answers carry html, file answers carry base64 and a content type."
  EXPECT_EQ(post("search", {{"query", "focus timer"}, {"answers", {{{"status", 200}, {"html", page}}}}}), 200);
  EXPECT_EQ(post("details", {{"id", "com.x.y"},
                             {"answers", {{{"status", 500}, {"html", ""}},
                                          {{"status", 200}, {"html", "<meta property=\"og:title\" content=\"X\">"}}}}}),
            200);
  // "\x89PNG" as base64url.
  EXPECT_EQ(post("file", {{"path", "/icons/x.png"},
                          {"answers", {{{"status", 200}, {"base64", "iVBORw"}, {"contentType", "image/png"}}}}}),
            200);
  // Refused: no target, no answers, an unknown route, a body that is no object.
  EXPECT_EQ(post("search", {{"answers", {{{"status", 200}}}}}), 400);
  EXPECT_EQ(post("details", {{"id", "com.x.y"}, {"answers", Json::array()}}), 400);
  EXPECT_EQ(post("nothing", {{"answers", {{{"status", 200}}}}}), 404);
  // "A JSON array is not an object, so the body is refused with 400."
  EXPECT_EQ(post("search", Json::array()), 400);

  EXPECT_EQ((*search("focus timer"))["results"][0]["appName"], "X Y");
  // "The scripted 500 is served first, then the 200 page whose og:title meta tag supplies
  // appName."
  EXPECT_EQ((*details("com.x.y"))["fetchError"], "HTTP 500: App may not exist or page is unavailable");
  EXPECT_EQ((*details("com.x.y"))["appName"], "X");
  // The query string is ignored when matching a file path.
  auto icon = client.Get("/icons/x.png?size=64");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->body, "\x89PNG");
  EXPECT_EQ(icon->get_header_value("Content-Type"), "image/png");

  auto requests = client.Get("/_fake/requests");
  ASSERT_TRUE(requests);
  const Json log = Json::parse(requests->body);
  // "Logged are the search, the two details fetches and the icon GET; neither the control posts
  // nor this read of the log appear."
  ASSERT_EQ(log.size(), 4u);  // control routes are not logged
  EXPECT_EQ(log[0]["target"], "/store/search?q=focus%20timer&c=apps&hl=en&gl=us");
  EXPECT_EQ(log[3]["target"], "/icons/x.png?size=64");
  EXPECT_TRUE(log[0]["atMs"].is_number_integer());

  EXPECT_EQ(post("reset", Json::object()), 200);
  EXPECT_EQ(Json::parse(client.Get("/_fake/requests")->body), Json::array());
  // "After reset the query is unscripted again and yields no results."
  EXPECT_EQ((*search("focus timer"))["results"], Json::array());
}

TEST_F(StorePages, WithoutControlRoutesTheirPathsAreOrdinaryRequests) {
  httplib::Client client(store.base_url());
  auto res = client.Post("/_fake/reset", "{}", "application/json");
  ASSERT_TRUE(res);
  // "Without enable_control_routes, /_fake/reset is just an unknown path: it gets 404 and is
  // logged like any other request."
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(store.log().size(), 1u);
}

}  // namespace
}  // namespace kestrava
