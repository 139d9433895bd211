// The existence check and the API diagnostics against the Google fake.
#include <gtest/gtest.h>

#include "fakes/google_session.h"
#include "main/commands.h"
#include "publishing/app_checks.h"

namespace kestrava {
namespace {

using fakes::GoogleSession;
using fakes::respond;

const std::string kPackage = "com.example.app";

// Lists what the Play fake received, as method and path with the API prefix cut off, in order.
std::vector<std::string> methods_and_paths(const GoogleSession& s) {
  std::vector<std::string> out;
  const std::string prefix = fakes::GoogleFake::kApiPrefix;
  for (const auto& r : s.fake.play_requests())
    out.push_back(r.method + " " + r.path.substr(prefix.size()));
  return out;
}

// The check opens an edit, reads the listing and the details through it, and deletes it. Fields
// the fake lacks come back as null.
TEST(AppExists, ReadsListingAndDetailsThroughATemporaryEdit) {
  GoogleSession s;
  s.fake.set_app(kPackage, fakes::FakeJson{{"title", "Kestrel"}, {"fullDescription", "Long"}},
                 fakes::FakeJson{{"defaultLanguage", "en-US"},
                                 {"contactEmail", "a@b.c"},
                                 {"privacyPolicyUrl", "https://p"}});
  auto answer = commands::check_app_exists(s.ctx, kPackage);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(
      answer->dump(),
      R"({"exists":true,"listing":{"language":"en-US","title":"Kestrel","shortDescription":null,"fullDescription":"Long"},)"
      R"("details":{"defaultLanguage":"en-US","contactEmail":"a@b.c","contactPhone":null,"contactWebsite":null}})");
  auto calls = methods_and_paths(s);
  ASSERT_EQ(calls.size(), 4u);
  // Id of the edit the POST created; the reads and the DELETE must all name it.
  const std::string id = "17000000000000000001";
  EXPECT_EQ(calls[0], "POST /com.example.app/edits");
  EXPECT_EQ(calls[1], "GET /com.example.app/edits/" + id + "/listings/en-US");
  EXPECT_EQ(calls[2], "GET /com.example.app/edits/" + id + "/details");
  EXPECT_EQ(calls[3], "DELETE /com.example.app/edits/" + id);
  EXPECT_EQ(s.fake.play_requests()[0].header("Content-Type"), "application/json");
  // No edit may be left open after the check.
  EXPECT_TRUE(s.fake.open_edits().empty());
}

// A refused listing and a dropped connection both become nulls rather than an error, and the
// DELETE still runs last.
TEST(AppExists, UnreadableListingIsNullAndTheEditIsStillDeleted) {
  GoogleSession s;
  s.fake.script("GET", "/listings/en-US", respond(404, "none"));
  s.fake.script("GET", "/details", fakes::dropped_connection());
  auto answer = commands::check_app_exists(s.ctx, kPackage);
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(answer->dump(), R"({"exists":true,"listing":null,"details":null})");
  EXPECT_EQ(methods_and_paths(s).back().substr(0, 6), "DELETE");
  EXPECT_TRUE(s.fake.open_edits().empty());
}

// For a missing app the first request settles the answer, and nothing more is sent.
TEST(AppExists, MissingAppIsAnAnswerAfterOneRequest) {
  GoogleSession s;
  s.fake.forget_app(kPackage);
  EXPECT_EQ(commands::check_app_exists(s.ctx, kPackage).value().dump(),
            R"({"exists":false,"listing":null,"details":null})");
  EXPECT_EQ(s.fake.play_requests().size(), 1u);
}

// 403 and 401 get explanations that end with the API response; other statuses get a short generic
// message.
TEST(AppExists, RefusalTexts) {
  EXPECT_EQ(play::existence_refusal(403, "com.x", "{denied}").error(),
            "Permission denied (403). The service account does not have access to 'com.x'. Make "
            "sure you've invited the service account email as an Admin in Google Play Console → "
            "Users and Permissions, and that permissions have had time to activate (can take up "
            "to 24-36 hours). API response: {denied}");
  EXPECT_EQ(play::existence_refusal(500, "com.x", "boom").error(),
            "Google Play API error (HTTP 500): boom");
  EXPECT_EQ(play::existence_refusal(401, "com.x", "").error(),
            "Authentication failed (401). The service account credentials may be invalid or the "
            "key may need to be rotated. API response: ");

  // Through the command: a refused POST, a dropped connection that names the full request URL, and
  // a 200 without an edit id.
  GoogleSession s;
  s.fake.script("POST", "/edits", respond(403, "forbidden body"));
  auto forbidden = commands::check_app_exists(s.ctx, kPackage).error();
  EXPECT_TRUE(forbidden.starts_with("Permission denied (403). The service account does not have "
                                    "access to 'com.example.app'."));
  EXPECT_TRUE(forbidden.ends_with("API response: forbidden body"));
  s.fake.script("POST", "/edits", fakes::dropped_connection());
  EXPECT_EQ(commands::check_app_exists(s.ctx, kPackage).error(),
            "Network error contacting Google Play API: error sending request for url (" +
                s.endpoints.play_api_base + "/com.example.app/edits)");
  s.fake.script("POST", "/edits", respond(200, R"({"expiry":"1"})"));
  // A body lacking "id" cannot be decoded as an edit.
  EXPECT_EQ(commands::check_app_exists(s.ctx, kPackage).error(), "error decoding response body");
  EXPECT_EQ(methods_and_paths(s).size(), 3u); // no delete without an id
}

// A 401 clears the cached token and its expiry but keeps the key path. The next command therefore
// exchanges the key again, making two token calls in all.
TEST(AppExists, UnauthorizedDropsTheTokenSoTheNextCommandFetchesANewOne) {
  GoogleSession s;
  ASSERT_TRUE(commands::test_google_auth(s.ctx));
  s.fake.revoke_tokens();
  auto refused = commands::check_app_exists(s.ctx, kPackage);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Authentication failed (401).")) << refused.error();
  EXPECT_TRUE(refused.error().ends_with("\"status\":\"UNAUTHENTICATED\"}}"));
  EXPECT_FALSE(s.state.cached_token.get().has_value());
  EXPECT_FALSE(s.state.token_expires_at.get().has_value());
  EXPECT_TRUE(s.state.service_account_path.get().has_value());
  ASSERT_TRUE(commands::create_edit(s.ctx, kPackage));
  EXPECT_EQ(s.fake.token_calls(), 2);
}

// Collects each step's "step" field in order.
std::vector<std::string> step_names(const Json& steps) {
  std::vector<std::string> names;
  for (const auto& step : steps)
    names.push_back(step["step"].get<std::string>());
  return names;
}

// With no key path configured, only the first step is reported and no request reaches the fake.
TEST(Diagnostics, NoPathIsOneStep) {
  GoogleSession s{GoogleSession::Unconfigured{}};
  auto steps = commands::diagnose_app(s.ctx, kPackage).value();
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0]["step"], "Service Account Path");
  EXPECT_EQ(steps[0]["statusCode"], 0);
  EXPECT_EQ(steps[0]["success"], false);
  EXPECT_TRUE(steps[0]["body"].get<std::string>().starts_with("NOT SET — "));
  EXPECT_TRUE(s.fake.requests().empty());
}

// Diagnostics stop at the first failing stage: missing key file, then a key lacking a field, then
// a refused token exchange. Each stage adds one step.
TEST(Diagnostics, StopsAtTheKeyFile) {
  GoogleSession s;
  std::filesystem::remove(s.key_path);
  auto steps = commands::diagnose_app(s.ctx, kPackage).value();
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0]["body"], "Set to: " + s.key_path.string());
  EXPECT_EQ(
      steps[1].dump(),
      R"({"step":"Read Service Account File","statusCode":0,"body":"FAILED: No such file or directory","success":false})");

  s.dir.write("service-account.json", R"({"client_email":"a"})");
  steps = commands::diagnose_app(s.ctx, kPackage).value();
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[1]["step"], "Parse Service Account JSON");
  EXPECT_EQ(steps[1]["body"], "FAILED: missing field `private_key`");

  s.dir.write("service-account.json", s.fake.key_file_json());
  // A refused token exchange still reports statusCode 0; only the API steps carry HTTP codes.
  s.fake.script("POST", "/token", respond(400, "revoked"));
  steps = commands::diagnose_app(s.ctx, kPackage).value();
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(
      steps[2].dump(),
      R"({"step":"Get OAuth Access Token","statusCode":0,"body":"FAILED: Token exchange failed: revoked","success":false})");
}

// A refused edit ends the steps with its status and body. No edit exists, so only the POST reaches
// the Play API.
TEST(Diagnostics, RefusedEditEndsWithItsResponseAndDeletesNothing) {
  GoogleSession s;
  s.fake.script("POST", "/edits", respond(403, "no access"));
  auto steps = commands::diagnose_app(s.ctx, kPackage).value();
  EXPECT_EQ(step_names(steps), (std::vector<std::string>{
                                   "Service Account Path", "Parse Service Account JSON",
                                   "Get OAuth Access Token", "API URL", "Create Edit Response"}));
  EXPECT_EQ(
      steps[4].dump(),
      R"({"step":"Create Edit Response","statusCode":403,"body":"no access","success":false})");
  EXPECT_EQ(s.fake.play_requests().size(), 1u);
}

// A working setup gives six successful steps and deletes the edit it made.
TEST(Diagnostics, AWorkingSetupRunsSixStepsAndDeletesTheEdit) {
  GoogleSession s;
  s.fake.set_app(kPackage, fakes::FakeJson{{"title", "Kestrel"}}, std::nullopt);
  auto steps = commands::diagnose_app(s.ctx, kPackage).value();
  EXPECT_EQ(step_names(steps),
            (std::vector<std::string>{"Service Account Path", "Parse Service Account JSON",
                                      "Get OAuth Access Token", "API URL", "Create Edit Response",
                                      "Get Listing (en-US)"}));
  for (const auto& step : steps)
    EXPECT_EQ(step["success"], true) << step.dump();
  EXPECT_EQ(steps[1]["body"], std::string("OK — client_email: ") + fakes::kTestClientEmail);
  EXPECT_EQ(steps[2]["statusCode"], 200);
  EXPECT_EQ(steps[3]["body"], "POST " + s.endpoints.play_api_base + "/com.example.app/edits");
  EXPECT_EQ(steps[4]["statusCode"], 200);
  EXPECT_TRUE(steps[4]["body"].get<std::string>().starts_with(R"({"id":")"));
  EXPECT_EQ(steps[5]["body"], R"({"title":"Kestrel","language":"en-US"})");
  // The token step shows only that a token came and how long it is.
  const std::string token = s.fake.last_token();
  EXPECT_EQ(steps[2]["body"],
            "OK — access token obtained (" + std::to_string(token.size()) + " characters)");
  // The token itself must appear nowhere in the steps.
  EXPECT_EQ(steps.dump().find(token), std::string::npos);
  EXPECT_EQ(s.fake.play_requests().back().method, "DELETE");
  EXPECT_TRUE(s.fake.open_edits().empty());
}

// Refused or dropped, a failed listing read ends the steps and the edit is still deleted. A
// dropped edit POST instead ends at the fifth step under another name.
TEST(Diagnostics, RefusedListingIsTheLastStepAndTheEditIsDeleted) {
  GoogleSession s;
  s.fake.script("GET", "/listings/en-US", respond(404, "no listing"));
  auto steps = commands::diagnose_app(s.ctx, kPackage).value();
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_EQ(
      steps[5].dump(),
      R"j({"step":"Get Listing (en-US)","statusCode":404,"body":"no listing","success":false})j");
  EXPECT_TRUE(s.fake.open_edits().empty());

  s.fake.script("GET", "/listings/en-US", fakes::dropped_connection());
  steps = commands::diagnose_app(s.ctx, kPackage).value();
  EXPECT_EQ(steps[5]["statusCode"], 0);
  EXPECT_TRUE(steps[5]["body"].get<std::string>().starts_with(
      "NETWORK ERROR: error sending request for url ("));
  EXPECT_TRUE(s.fake.open_edits().empty());

  s.fake.script("POST", "/edits", fakes::dropped_connection());
  steps = commands::diagnose_app(s.ctx, kPackage).value();
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[4]["step"], "Create Edit API Call");
  EXPECT_EQ(steps[4]["success"], false);
}

} // namespace
} // namespace kestrava
