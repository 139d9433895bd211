// Edit, listing and details commands over real HTTP against the Google fake.
#include <gtest/gtest.h>

#include "fakes/google_session.h"
#include "main/commands.h"
#include "publishing/play_api.h"

namespace kestrava {
namespace {

using fakes::GoogleSession;
using fakes::respond;

// Drives the Play edit, listing and details commands through a GoogleSession whose fake serves
// real HTTP and records each request, so tests can check method, path, headers and body
// afterwards. The URL builders are checked directly first: ordinary package, edit, language and
// image-type values pass through unchanged, and characters that could leave a path segment are
// percent-encoded. Most tests open an edit with s.open_edit or create_edit and then act on its id.
// script() overrides the fake's reply for a method and path fragment, so a test can force any
// status or body. Errors are compared as whole strings, so their prefixes and wording are part of
// what is tested.
const std::string kPackage = "com.example.app";

TEST(PlayUrls, OrdinaryValuesGoUnchangedAndOthersCannotLeaveTheirSegment) {
  Endpoints e;
  e.play_api_base = "https://api.test/androidpublisher/v3/applications";
  // play_api_base has no trailing slash and play_upload_base has one, yet both results below have
  // exactly one slash before the package, so the builders accept either form.
  e.play_upload_base = "https://api.test/upload/androidpublisher/v3/applications/";
  EXPECT_EQ(play::listing_url(e, "com.example_app.v2", "17000000000000000001", "en-US"),
            "https://api.test/androidpublisher/v3/applications/com.example_app.v2/edits/"
            "17000000000000000001/listings/en-US");
  EXPECT_EQ(play::images_url(e, "a.b", "1", "de-DE", "phoneScreenshots"),
            "https://api.test/androidpublisher/v3/applications/a.b/edits/1/listings/de-DE/"
            "phoneScreenshots");
  EXPECT_EQ(play::bundle_upload_url(e, "a.b", "1"),
            "https://api.test/upload/androidpublisher/v3/applications/a.b/edits/1/bundles"
            "?uploadType=media");
  EXPECT_EQ(play::image_upload_url(e, "a.b", "1", "de-DE", "phoneScreenshots"),
            "https://api.test/upload/androidpublisher/v3/applications/a.b/edits/1/listings/"
            "de-DE/phoneScreenshots?uploadType=media");
  EXPECT_EQ(play::edit_action_url(e, "a.b", "1", "commit"),
            "https://api.test/androidpublisher/v3/applications/a.b/edits/1:commit");
  EXPECT_EQ(play::reviews_url(e, "a.b", 100),
            "https://api.test/androidpublisher/v3/applications/a.b/reviews?maxResults=100");

  // Dots are encoded as %2E so a path resolver cannot treat the package as a dot segment, and '/',
  // '?' and '#' become %2F, %3F and %23: x/y?z#w stays one edit segment as x%2Fy%3Fz%23w.
  EXPECT_EQ(play::edit_url(e, "..", "x/y?z#w"),
            "https://api.test/androidpublisher/v3/applications/%2E%2E/edits/x%2Fy%3Fz%23w");
  // A colon inside the edit id is encoded as %3A, so only the colon the builder adds introduces
  // the action: id 1:commit with validate gives 1%3Acommit:validate.
  EXPECT_EQ(play::edit_action_url(e, "a", "1:commit", "validate"),
            "https://api.test/androidpublisher/v3/applications/a/edits/1%3Acommit:validate");
  // A percent sign is encoded again as %25, so %2e%2e becomes %252e%252e and one decode on the far
  // side yields the literal text %2e%2e, not '..'.
  EXPECT_EQ(play::track_url(e, "a", ".", "%2e%2e"),
            "https://api.test/androidpublisher/v3/applications/a/edits/%2E/tracks/%252e%252e");
  // An empty language is not rejected; the trailing slash of the listings segment stays.
  EXPECT_EQ(play::listing_url(e, "a", "1", ""),
            "https://api.test/androidpublisher/v3/applications/a/edits/1/listings/");
}

// Every command fails with the same message even when another argument is already bad (a missing
// file, a non-numeric version code), and the fake sees no request, so the service-account check
// runs before argument checks and before any network call.
TEST(PlayCommands, WithoutAKeyFileNothingIsSent) {
  // Unconfigured builds the context without a service account path.
  GoogleSession s{GoogleSession::Unconfigured{}};
  Listing listing;
  AppDetails details;
  const std::vector<CommandResult> results = {
      commands::create_edit(s.ctx, kPackage),
      commands::validate_edit(s.ctx, kPackage, "1"),
      commands::commit_edit(s.ctx, kPackage, "1"),
      commands::delete_edit(s.ctx, kPackage, "1"),
      commands::get_listing(s.ctx, kPackage, "1", "en-US"),
      commands::update_listing(s.ctx, kPackage, "1", listing),
      commands::get_details(s.ctx, kPackage, "1"),
      commands::update_details(s.ctx, kPackage, "1", details),
      commands::upload_bundle(s.ctx, kPackage, "1", "/no/such/file.aab"),
      commands::get_track(s.ctx, kPackage, "1", "internal"),
      commands::update_track(s.ctx, kPackage, "1", "internal", "not a number", std::nullopt),
      commands::check_app_exists(s.ctx, kPackage),
      commands::upload_image(s.ctx, kPackage, "1", "icon", "/no/such/icon.png", "en-US"),
      commands::list_images(s.ctx, kPackage, "1", "icon", "en-US"),
      commands::delete_all_images(s.ctx, kPackage, "1", "icon", "en-US"),
      commands::fetch_reviews(s.ctx, kPackage, std::nullopt),
  };
  for (std::size_t i = 0; i < results.size(); ++i) {
    ASSERT_FALSE(results[i]) << "command " << i;
    EXPECT_EQ(results[i].error(), "Service account path not set") << "command " << i;
  }
  EXPECT_TRUE(s.fake.requests().empty());
}

TEST(EditCommands, LifecycleAgainstTheFake) {
  GoogleSession s;
  auto edit = commands::create_edit(s.ctx, kPackage);
  ASSERT_TRUE(edit) << edit.error();
  const std::string id = (*edit)["id"].get<std::string>();
  // create_edit answers exactly two keys, id and expiryTimeSeconds, with the expiry kept as a
  // string.
  EXPECT_EQ((*edit).size(), 2u);
  EXPECT_TRUE((*edit)["expiryTimeSeconds"].is_string());
  EXPECT_TRUE(s.fake.open_edits().contains(id));

  // The create call is a POST announcing JSON but sending no body.
  auto post = s.fake.play_requests().back();
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.path, s.api("/com.example.app/edits"));
  EXPECT_EQ(post.header("Authorization"), "Bearer " + s.fake.last_token());
  EXPECT_EQ(post.header("Content-Type"), "application/json");
  EXPECT_EQ(post.body_length, 0u);

  EXPECT_EQ(commands::validate_edit(s.ctx, kPackage, id).value(), Json(nullptr));
  EXPECT_EQ(commands::commit_edit(s.ctx, kPackage, id).value(), Json(nullptr));
  EXPECT_TRUE(s.fake.committed_edits().contains(id));
  // Validate and commit are bodiless POSTs too; create is skipped by its /edits suffix because it
  // differs, carrying a Content-Type. These must send Content-Length 0 and no Content-Type.
  for (const auto& request : s.fake.play_requests()) {
    if (request.method != "POST" || request.path.ends_with("/edits"))
      continue;
    EXPECT_EQ(request.header("Content-Length"), "0") << request.path;
    EXPECT_FALSE(request.has_header("Content-Type")) << request.path;
    EXPECT_EQ(request.body_length, 0u);
  }
  const auto requests = s.fake.play_requests();
  // Requests are in call order: index 0 is the create, 1 the validate, 2 the commit.
  EXPECT_EQ(requests[1].path, s.api("/com.example.app/edits/" + id + ":validate"));
  EXPECT_EQ(requests[2].path, s.api("/com.example.app/edits/" + id + ":commit"));

  // The edit is gone once committed: Google's refusal comes back behind the prefix.
  auto again = commands::delete_edit(s.ctx, kPackage, id);
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().starts_with("Delete edit failed: {\"error\":{\"code\":404"))
      << again.error();
  // A fresh edit gives the successful delete something to remove.
  const std::string second = s.open_edit(kPackage);
  EXPECT_EQ(commands::delete_edit(s.ctx, kPackage, second).value(), Json(nullptr));
  auto deleted = s.fake.play_requests().back();
  EXPECT_EQ(deleted.method, "DELETE");
  EXPECT_EQ(deleted.path, s.api("/com.example.app/edits/" + second));
  // The DELETE carries neither Content-Length nor Content-Type.
  EXPECT_FALSE(deleted.has_header("Content-Length"));
  EXPECT_FALSE(deleted.has_header("Content-Type"));
  // One token fetch served every command in this context, so the token is reused rather than
  // fetched per request.
  EXPECT_EQ(s.fake.token_calls(), 1);
}

TEST(EditCommands, StatusesAndRefusals) {
  struct Case {
    int status;
    std::string body;
    bool success;
  };
  // Only 2xx counts as success: 299 with an arbitrary body succeeds and answers null, while 300
  // and 304 fail though neither is an error status.
  const Case cases[] = {{204, "", true},
                        {299, "odd", true},
                        {300, "multiple", false},
                        {304, "", false},
                        {403, R"({"error":{"code":403}})", false}};
  for (const auto& c : cases) {
    GoogleSession s;
    // Both endpoints get the same reply so one case checks validate and commit alike.
    s.fake.script("POST", ":validate", respond(c.status, c.body));
    s.fake.script("POST", ":commit", respond(c.status, c.body));
    auto validated = commands::validate_edit(s.ctx, kPackage, "1");
    auto committed = commands::commit_edit(s.ctx, kPackage, "1");
    if (c.success) {
      EXPECT_EQ(validated.value(), Json(nullptr)) << c.status;
      EXPECT_EQ(committed.value(), Json(nullptr)) << c.status;
    } else {
      // An empty body is named by the status, so the refusal never ends in nothing.
      const std::string detail = c.body.empty() ? "HTTP " + std::to_string(c.status) + " with an empty body" : c.body;
      EXPECT_EQ(validated.error(), "Validate failed: " + detail) << c.status;
      EXPECT_EQ(committed.error(), "Commit failed: " + detail) << c.status;
    }
  }
}

TEST(EditCommands, CreateEditFailures) {
  GoogleSession s;
  // A refusal keeps Google's body verbatim after the prefix, whereas each decoding fault below
  // collapses to one fixed message with nothing from the body.
  s.fake.script("POST", "/edits", respond(403, R"({"error":{"code":403,"message":"denied"}})"));
  EXPECT_EQ(commands::create_edit(s.ctx, kPackage).error(),
            R"(Create edit failed: {"error":{"code":403,"message":"denied"}})");
  // A 2xx reply that is not an edit, or breaks off, is a decoding failure.
  for (auto reply :
       {respond(200, R"({"expiryTimeSeconds":"1"})"), respond(200, "not json"),
        respond(200, R"({"id":"1","id":"2"})"), fakes::broken_reply(200, R"({"id")")}) {
    // The cases are a reply without id, a non-JSON body, a repeated id key, and a body cut off
    // after the key.
    s.fake.script("POST", "/edits", reply);
    EXPECT_EQ(commands::create_edit(s.ctx, kPackage).error(), "error decoding response body");
  }
  // A refusal whose body breaks off is named by its status.
  s.fake.script("POST", "/edits", fakes::broken_reply(500, "partial"));
  EXPECT_EQ(commands::create_edit(s.ctx, kPackage).error(),
            "Create edit failed: HTTP 500 with a body that could not be read");
  // A dropped connection reports the full request URL, built from play_api_base, with no Create
  // edit prefix.
  s.fake.script("POST", "/edits", fakes::dropped_connection());
  EXPECT_EQ(commands::create_edit(s.ctx, kPackage).error(), "error sending request for url (" +
                                                                s.endpoints.play_api_base +
                                                                "/com.example.app/edits)");
}

TEST(ListingCommands, UpdateListingSendsAllFourKeys) {
  GoogleSession s;
  const std::string id = s.open_edit(kPackage);
  Listing listing;
  listing.title = "X";
  // Only title is set; with language unset the path falls back to en-US while the body still sends
  // language as null.
  auto answer = commands::update_listing(s.ctx, kPackage, id, listing);
  ASSERT_TRUE(answer) << answer.error();
  auto put = s.fake.play_requests().back();
  EXPECT_EQ(put.method, "PUT");
  EXPECT_EQ(put.path, s.api("/com.example.app/edits/" + id + "/listings/en-US"));
  EXPECT_EQ(put.header("Content-Type"), "application/json");
  EXPECT_EQ(put.body,
            R"({"language":null,"title":"X","shortDescription":null,"fullDescription":null})");
  // The answer is the fake's reply, which fills in the language, not an echo of the body sent.
  EXPECT_EQ(answer->dump(),
            R"({"language":"en-US","title":"X","shortDescription":null,"fullDescription":null})");

  // Once a language is set, both path and body use it.
  listing.language = "de-DE";
  listing.short_description = "Kurz";
  ASSERT_TRUE(commands::update_listing(s.ctx, kPackage, id, listing));
  put = s.fake.play_requests().back();
  EXPECT_EQ(put.path, s.api("/com.example.app/edits/" + id + "/listings/de-DE"));
  EXPECT_EQ(put.body,
            R"({"language":"de-DE","title":"X","shortDescription":"Kurz","fullDescription":null})");
  // Reading the listing back returns what the PUT stored.
  EXPECT_EQ(commands::get_listing(s.ctx, kPackage, id, "de-DE").value().dump(),
            R"({"language":"de-DE","title":"X","shortDescription":"Kurz","fullDescription":null})");
}

TEST(ListingCommands, RefusalsCarryGooglesBodyAsText) {
  GoogleSession s;
  // A refusal body is passed on as text even when it is not JSON.
  s.fake.script("PUT", "/listings/en-US", respond(400, "bad title"));
  EXPECT_EQ(commands::update_listing(s.ctx, kPackage, "1", Listing{}).error(),
            "Update listing failed: bad title");
  // The body is not valid UTF-8; the expected error differs from the raw bytes, so the body is
  // converted to text, not copied.
  s.fake.script("PUT", "/listings/en-US", respond(400, std::string("\xFF\xFE"), "text/plain"));
  EXPECT_EQ(commands::update_listing(s.ctx, kPackage, "1", Listing{}).error(),
            "Update listing failed: \xEF\xBF\xBD\xEF\xBF\xBD");
  const std::string id = s.open_edit(kPackage);
  // A language never stored makes the fake answer 404, and that JSON refusal follows the prefix.
  auto missing = commands::get_listing(s.ctx, kPackage, id, "fr-FR");
  EXPECT_TRUE(missing.error().starts_with("Get listing failed: {\"error\":{\"code\":404"))
      << missing.error();
  // A 200 whose title is a number fails decoding, because the record wants a string.
  s.fake.script("GET", "/listings/en-US", respond(200, R"({"title":5})"));
  EXPECT_EQ(commands::get_listing(s.ctx, kPackage, id, "en-US").error(),
            "error decoding response body");
}

TEST(DetailsCommands, PrivacyPolicyIsNeverSentNorAnswered) {
  GoogleSession s;
  const std::string id = s.open_edit(kPackage);
  AppDetails details;
  details.default_language = "en-US";
  details.contact_email = "dev@example.com";
  // The privacy policy URL is set but left out of the PUT body, which has the four keys below with
  // unset ones as null.
  details.privacy_policy_url = "https://example.com/privacy";
  auto answer = commands::update_details(s.ctx, kPackage, id, details);
  ASSERT_TRUE(answer) << answer.error();
  auto put = s.fake.play_requests().back();
  EXPECT_EQ(put.path, s.api("/com.example.app/edits/" + id + "/details"));
  EXPECT_EQ(
      put.body,
      R"({"defaultLanguage":"en-US","contactEmail":"dev@example.com","contactPhone":null,"contactWebsite":null})");
  EXPECT_EQ(answer->dump(), put.body);

  // A reply carrying privacyPolicyUrl and an unknown key x reads without error, but the answer
  // drops both and fills the absent contacts with null.
  s.fake.script(
      "GET", "/details",
      respond(200, R"({"defaultLanguage":"en-US","privacyPolicyUrl":"https://p","x":1})"));
  EXPECT_EQ(
      commands::get_details(s.ctx, kPackage, id).value().dump(),
      R"({"defaultLanguage":"en-US","contactEmail":null,"contactPhone":null,"contactWebsite":null})");
  s.fake.script("GET", "/details", respond(500, "boom"));
  EXPECT_EQ(commands::get_details(s.ctx, kPackage, id).error(), "Get details failed: boom");
  s.fake.script("PUT", "/details", respond(409, "conflict"));
  EXPECT_EQ(commands::update_details(s.ctx, kPackage, id, details).error(),
            "Update details failed: conflict");
}

TEST(PlayCommands, PageValuesCannotRetargetTheBearerRequest) {
  GoogleSession s;
  const std::string id = s.open_edit(kPackage);
  // A value with "/", "?" or ":" stays inside its segment; "..", after the fake decodes it,
  // still names nothing the token could reach.
  auto result = commands::validate_edit(s.ctx, kPackage, id + ":commit");
  // The encoded colon turns the id into an unknown edit, so validate fails and nothing is
  // committed.
  ASSERT_FALSE(result);
  EXPECT_TRUE(s.fake.committed_edits().empty());
  EXPECT_EQ(s.fake.play_requests().back().path,
            s.api("/com.example.app/edits/" + id + "%3Acommit:validate"));

  (void)commands::get_listing(s.ctx, kPackage, id, "../../../other.app/edits");
  EXPECT_EQ(s.fake.play_requests().back().path,
            s.api("/com.example.app/edits/" + id + "/listings/..%2F..%2F..%2Fother.app%2Fedits"));
  (void)commands::delete_edit(s.ctx, "..", id);
  EXPECT_EQ(s.fake.play_requests().back().path, s.api("/%2E%2E/edits/" + id));
  EXPECT_TRUE(s.fake.open_edits().contains(id));
}

} // namespace
} // namespace kestrava
