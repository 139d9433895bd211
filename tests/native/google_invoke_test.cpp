// The Google commands through the real dispatcher, argument reader and task runtime
// (build/kestrava-invoke), with KESTRAVA_ENDPOINTS aimed at the Google fake.
#include <gtest/gtest.h>

#include "fakes/google_fake.h"
#include "fakes/invoke_runner.h"

namespace kestrava {
namespace {

using Json = nlohmann::ordered_json;

// The twelve commands run in order through one invoke process. The first create_edit comes before
// any key path is set, so it answers the path error. The token count checked at the end shows that
// every later call shared one token.
TEST(GoogleThroughInvoke, PublishesListingAndDetailsInOneEdit) {
  fakes::GoogleFake fake;
  fakes::TempDir dir;
  // The key file holds the fake's own key JSON, so a token fetch goes to the fake rather than to
  // Google.
  auto key = dir.write("key.json", fake.key_file_json());
  // The text is left without its closing brace so that each command can append its own members.
  // validate_edit and commit_edit add only "}". The edit id equals the id that the second
  // create_edit gets back (answer 4).
  const std::string edit_args =
      R"({"packageName":"com.example.app","editId":"17000000000000000001")";
  // run_invoke hands back one parsed answer for each command line, in the order the lines were
  // given.
  auto answers = fakes::run_invoke(
      dir, fake.endpoints_json(),
      {
          R"(create_edit {"packageName":"com.example.app"})",
          "set_service_account_path " + Json{{"path", key.string()}}.dump(),
          R"(check_connection_status)",
          R"(read_service_account_info)",
          R"(create_edit {"packageName":"com.example.app"})",
          "update_listing " + edit_args + R"(,"listing":{"title":"X","video":"v"}})",
          "get_listing " + edit_args + R"(,"language":"en-US"})",
          "update_details " + edit_args +
              R"(,"details":{"contactEmail":"a@b.c","privacyPolicyUrl":"https://p"}})",
          "validate_edit " + edit_args + "}",
          "commit_edit " + edit_args + "}",
          "update_listing " + edit_args + R"(,"listing":{"title":5}})",
          R"(test_google_auth)",
      });
  // ASSERT rather than EXPECT, so that the fixed indexes below never read past the end when an
  // answer is missing.
  ASSERT_EQ(answers.size(), 12u);
  EXPECT_EQ(answers[0].dump(), R"({"error":"Service account path not set"})");
  EXPECT_EQ(answers[1].dump(), R"({"ok":null})");
  EXPECT_EQ(answers[2].dump(), R"({"ok":{"googlePlay":"connected","googlePlayError":null}})");
  EXPECT_EQ(answers[3]["ok"]["projectId"], "kestrava-test");
  EXPECT_EQ(answers[4]["ok"]["id"], "17000000000000000001");
  // The answer carries the language from the request path, although the body sent (requests[1])
  // has language null. The video member of the listing appears in neither.
  EXPECT_EQ(
      answers[5].dump(),
      R"({"ok":{"language":"en-US","title":"X","shortDescription":null,"fullDescription":null}})");
  // get_listing reads back what update_listing stored, so its answer equals answer 5 member for
  // member.
  EXPECT_EQ(answers[6], answers[5]);
  // privacyPolicyUrl was sent but is not among the fields this answer reports.
  EXPECT_EQ(
      answers[7].dump(),
      R"({"ok":{"defaultLanguage":null,"contactEmail":"a@b.c","contactPhone":null,"contactWebsite":null}})");
  EXPECT_EQ(answers[8].dump(), R"({"ok":null})");
  EXPECT_EQ(answers[9].dump(), R"({"ok":null})");
  // rfind(prefix, 0) == 0 checks that the error starts with the prefix. A title given as a number
  // is refused while the arguments are read, and no Play request goes out for it.
  EXPECT_EQ(answers[10]["error"].get<std::string>().rfind(
                "invalid args `listing` for command `update_listing`", 0),
            0u)
      << answers[10].dump();
  EXPECT_EQ(answers[11].dump(), R"({"ok":true})");

  // One token for the whole run; the first create_edit sent nothing.
  EXPECT_EQ(fake.token_calls(), 1);
  // Only commit_edit commits; validate_edit leaves the edit uncommitted.
  EXPECT_EQ(fake.committed_edits().size(), 1u);
  auto requests = fake.play_requests();
  // The six requests come from the second create_edit, update_listing, get_listing,
  // update_details, validate_edit and commit_edit. The first create_edit, the refused
  // update_listing and test_google_auth add none.
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[1].body,
            R"({"language":null,"title":"X","shortDescription":null,"fullDescription":null})");
  EXPECT_EQ(requests[1].path, std::string(fakes::GoogleFake::kApiPrefix) +
                                  "/com.example.app/edits/17000000000000000001/listings/en-US");
}

TEST(GoogleThroughInvoke, ReleasesImagesChecksAndReviews) {
  fakes::GoogleFake fake;
  fakes::TempDir dir;
  auto key = dir.write("key.json", fake.key_file_json());
  // 300,000 bytes of 'b', so the fake can check the uploaded bundle against the SHA-256 of the
  // same text.
  auto bundle = dir.write("app.aab", std::string(300000, 'b'));
  auto icon = dir.write("icon.png", "png bytes");
  // Registers the package with a listing whose title is Kestrel; check_app_exists then answers
  // exists with that listing.
  fake.set_app("com.example.app", Json{{"title", "Kestrel"}}, std::nullopt);
  // fetch_reviews turns each review into a record whose "comment" is the first user comment's
  // text.
  fake.set_reviews_reply(Json::parse(
      R"({"reviews":[{"authorName":"Ana","comments":[{"userComment":{"text":"Nice","starRating":4}}]}]})"));
  const std::string edit = R"({"packageName":"com.example.app","editId":"17000000000000000002")";
  auto answers = fakes::run_invoke(
      dir, fake.endpoints_json(),
      {
          "set_service_account_path " + Json{{"path", key.string()}}.dump(),
          R"(check_app_exists {"packageName":"com.example.app"})",
          R"(create_edit {"packageName":"com.example.app"})",
          "upload_bundle " + edit + R"(,"aabPath":)" + Json(bundle.string()).dump() + "}",
          "update_track " + edit + R"(,"track":"beta","versionCode":"1","userFraction":0.25})",
          "upload_image " + edit + R"(,"imageType":"icon","language":"en-US","filePath":)" +
              Json(icon.string()).dump() + "}",
          "list_images " + edit + R"(,"imageType":"icon","language":"en-US"})",
          R"(fetch_reviews {"packageName":"com.example.app","maxResults":20})",
          R"(diagnose_app {"packageName":"com.example.app"})",
      });
  ASSERT_EQ(answers.size(), 9u);
  EXPECT_EQ(answers[1]["ok"]["exists"], true) << answers[1].dump();
  EXPECT_EQ(answers[1]["ok"]["listing"]["title"], "Kestrel");
  EXPECT_EQ(answers[2]["ok"]["id"], "17000000000000000002");
  // upload_bundle answers the version code as a number, while update_track takes it as the text
  // "1" and answers it as a list of texts.
  EXPECT_EQ(answers[3].dump(), R"({"ok":{"versionCode":1}})");
  EXPECT_EQ(answers[4]["ok"]["releases"][0]["versionCodes"], Json::array({"1"}));
  // With a userFraction of 0.25, the release answered by update_track has the status inProgress.
  EXPECT_EQ(answers[4]["ok"]["releases"][0]["status"], "inProgress");
  EXPECT_EQ(answers[5].dump(), R"({"ok":null})");
  EXPECT_EQ(answers[6]["ok"].size(), 1u) << answers[6].dump();
  EXPECT_EQ(answers[7]["ok"][0]["comment"], "Nice") << answers[7].dump();
  // diagnose_app answers a list of six entries for a package that exists and has a listing.
  EXPECT_EQ(answers[8]["ok"].size(), 6u) << answers[8].dump();
  auto bundles = fake.bundles();
  ASSERT_EQ(bundles.size(), 1u);
  EXPECT_EQ(bundles[0].sha256, fakes::sha256_hex(std::string(300000, 'b')));
  // The last Play request is a DELETE. Afterwards the edit from create_edit is the only edit still
  // open.
  EXPECT_EQ(fake.play_requests().back().method, "DELETE");
  EXPECT_TRUE(fake.open_edits().contains("17000000000000000002"));
  EXPECT_EQ(fake.open_edits().size(), 1u); // the temporary edits are gone
}

} // namespace
} // namespace kestrava
