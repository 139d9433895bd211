// Service-account keys, the signed assertion, the token exchange and the token cache.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <limits>
#include <thread>

#include "connections/access_token.h"
#include "connections/base64.h"
#include "connections/jwt.h"
#include "connections/service_account_key.h"
#include "fakes/google_session.h"
#include "fakes/log_capture.h"
#include "fakes/test_keys.h"
#include "main/commands.h"

namespace kestrava {
namespace {

using fakes::GoogleSession;
using fakes::ScriptedReply;
using google::get_access_token;

// ---- Base64 -------------------------------------------------------------------------------------

TEST(Base64, EncodesBothAlphabets) {
  EXPECT_EQ(google::base64_encode(""), "");
  EXPECT_EQ(google::base64_encode("f"), "Zg==");
  EXPECT_EQ(google::base64_encode("fo"), "Zm8=");
  EXPECT_EQ(google::base64_encode("foo"), "Zm9v");
  EXPECT_EQ(google::base64_encode("\xfb\xff"), "+/8=");
  EXPECT_EQ(google::base64url_encode("\xfb\xff"), "-_8");
  // Larger than one encoder chunk: no padding inside.
  std::string big(3 * 1024 * 1024 + 2, 'a');
  auto encoded = google::base64_encode(big);
  EXPECT_EQ(encoded.size(), (big.size() + 2) / 3 * 4);
  EXPECT_EQ(encoded.find('='), encoded.size() - 1);
  EXPECT_EQ(google::base64_decode(encoded).value(), big);
}

TEST(Base64, DecodesOnlyCanonicalStandardText) {
  EXPECT_EQ(google::base64_decode("Zm9vYg==").value(), "foob");
  EXPECT_EQ(google::base64_decode("Zm9vYmE=").value(), "fooba");
  EXPECT_EQ(google::base64_decode("").value(), "");
  for (const char* bad :
       {"Zm9vYg", "Zm9vYg=", "Zm9v YmE=", "Zm9vYh==", "Zm9-", "Zg===", "Z===", "Zm9vYmE=Zm9v"}) {
    auto decoded = google::base64_decode(bad);
    EXPECT_FALSE(decoded.has_value()) << bad;
  }
  // The error places the fault but does not repeat the input.
  auto error = google::base64_decode("QUJD REVG").error();
  EXPECT_EQ(error, "Invalid symbol at offset 4");
}

// ---- key file -----------------------------------------------------------------------------------

TEST(ServiceAccountKeyFile, ReadsTheThreeKeysAndIgnoresTheRest) {
  auto key = google::parse_service_account_key(
      fakes::service_account_json("https://oauth.example.test/token", "PEM", "a@b.c"));
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(key->client_email, "a@b.c");
  EXPECT_EQ(key->private_key, "PEM");
  EXPECT_EQ(key->token_uri, "https://oauth.example.test/token");
}

TEST(ServiceAccountKeyFile, NamesWhatIsWrongWithoutQuotingTheFile) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {R"({"client_email":"a","private_key":"k"})", "missing field `token_uri`"},
      {R"({"client_email":"a","private_key":5,"token_uri":"t"})",
       "invalid type: integer, expected a string"},
      {R"({"client_email":"a","client_email":"b","private_key":"k","token_uri":"t"})",
       "duplicate field `client_email`"},
      {R"(["x"])", "invalid type: sequence, expected struct ServiceAccountKey"},
      {"{\n  \"private_key\": \"-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANSECRET\n\"}",
       "syntax error while parsing value: invalid string: control character U+000A (LF) must be "
       "escaped to \\u000A or \\n at line 2 column 46"},
      {R"({"client_email":"a"} trailing)",
       "syntax error while parsing value: invalid literal at line 1 column 24"},
      {"{\"client_email\":\"a\",",
       "syntax error while parsing object key: unexpected end of input; "
       "expected string literal at line 1 column 21"},
  };
  for (const auto& c : cases) {
    auto key = google::parse_service_account_key(c.text);
    ASSERT_FALSE(key.has_value()) << c.text;
    EXPECT_EQ(key.error(), c.error);
    EXPECT_EQ(key.error().find("SECRET"), std::string::npos);
    EXPECT_EQ(key.error().find("BEGIN"), std::string::npos);
  }
}

// ---- the assertion ------------------------------------------------------------------------------

google::ServiceAccountKey test_key(std::string private_key = fakes::test_rsa_key().private_pem) {
  return {"publisher@kestrava-test.iam.gserviceaccount.com", std::move(private_key),
          "https://oauth2.example.test/token"};
}

TEST(Jwt, HeaderAndClaimsAreCompactAndAlphabetical) {
  EXPECT_EQ(google::jwt_header_json(), R"({"alg":"RS256","typ":"JWT"})");
  EXPECT_EQ(google::jwt_claims_json(test_key(), 1700000000),
            R"({"aud":"https://oauth2.example.test/token","exp":1700003600,"iat":1700000000,)"
            R"("iss":"publisher@kestrava-test.iam.gserviceaccount.com",)"
            R"("scope":"https://www.googleapis.com/auth/androidpublisher"})");
  EXPECT_EQ(google::kAndroidPublisherScope.size(), 48u);
}

TEST(Jwt, SignatureVerifiesAndIsReproducible) {
  auto jwt = google::build_jwt(test_key(), 1700000000);
  ASSERT_TRUE(jwt) << jwt.error();
  auto last_dot = jwt->rfind('.');
  const std::string input = jwt->substr(0, last_dot);
  EXPECT_EQ(input, google::jwt_signing_input(test_key(), 1700000000));
  auto signature = fakes::base64url_decode(jwt->substr(last_dot + 1));
  ASSERT_TRUE(signature);
  EXPECT_EQ(signature->size(), 256u); // the modulus of a 2048-bit key
  EXPECT_TRUE(fakes::verify_rs256(fakes::test_rsa_key().pkey, input, *signature));
  EXPECT_FALSE(fakes::verify_rs256(fakes::other_rsa_key().pkey, input, *signature));
  EXPECT_EQ(google::build_jwt(test_key(), 1700000000).value(), *jwt);
  EXPECT_EQ(jwt->find('='), std::string::npos);
}

TEST(Jwt, AcceptsEscapedLineBreaksAndCarriageReturns) {
  std::string pem = fakes::test_rsa_key().private_pem;
  std::string escaped, crlf;
  for (char c : pem) {
    escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    crlf += c == '\n' ? std::string("\r\n\n") : std::string(1, c); // CRLF plus blank lines
  }
  auto plain = google::build_jwt(test_key(), 42).value();
  EXPECT_EQ(google::build_jwt(test_key(escaped), 42).value(), plain);
  EXPECT_EQ(google::build_jwt(test_key(crlf), 42).value(), plain);
}

TEST(Jwt, KeyFaultsAnswerTheirStepTexts) {
  std::string pem = fakes::test_rsa_key().private_pem;
  std::string stray = pem;
  stray.insert(stray.find('\n', 30) + 5, " ");
  auto error = google::build_jwt(test_key(stray), 42).error();
  EXPECT_TRUE(error.starts_with("PEM decode error: ")) << error;
  EXPECT_EQ(error.find(pem.substr(28, 20)), std::string::npos);

  // Valid Base64 that is not a PKCS#8 key.
  error = google::build_jwt(
              test_key("-----BEGIN PRIVATE KEY-----\nQUJDREVG\n-----END PRIVATE KEY-----\n"), 42)
              .error();
  EXPECT_TRUE(error.starts_with("Failed to parse private key: ")) << error;
}

// ---- token reply --------------------------------------------------------------------------------

net::HttpResponse reply(long status, std::string body) {
  net::HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

TEST(TokenReply, ReadsTheTokenAndItsLifetime) {
  struct Case {
    const char* body;
    std::uint64_t lifetime;
  };
  const Case cases[] = {
      {R"({"access_token":"t","expires_in":3599})", 3599},
      {R"({"access_token":"t","expires_in":0})", 0},
      {R"({"access_token":"t"})", 3600},
      {R"({"access_token":"t","expires_in":3599.5})", 3600},
      {R"({"access_token":"t","expires_in":-5})", 3600},
      {R"({"access_token":"t","expires_in":"120"})", 3600},
      {R"({"access_token":"t","expires_in":null})", 3600},
      {R"({"access_token":"t","expires_in":18446744073709551615})", 18446744073709551615ull},
  };
  for (const auto& c : cases) {
    auto grant = google::parse_token_reply(reply(200, c.body));
    ASSERT_TRUE(grant) << c.body;
    EXPECT_EQ(grant->access_token, "t");
    EXPECT_EQ(grant->lifetime, c.lifetime) << c.body;
  }
  EXPECT_EQ(google::parse_token_reply(reply(200, R"({"access_token":""})"))->access_token, "");
}

TEST(TokenReply, FailuresAnswerTheTableTexts) {
  struct Case {
    long status;
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {400, R"({"error":"invalid_grant"})", R"(Token exchange failed: {"error":"invalid_grant"})"},
      {500, "", "Token exchange failed: HTTP 500 with an empty body"},
      {200, "<html>", "error decoding response body"},
      {200, R"({"access_token":42})", "No access_token in response"},
      {200, R"({"token":"t"})", "No access_token in response"},
      {200, R"(["access_token"])", "No access_token in response"},
  };
  for (const auto& c : cases) {
    auto grant = google::parse_token_reply(reply(c.status, c.body));
    ASSERT_FALSE(grant) << c.body;
    EXPECT_EQ(grant.error(), c.error);
  }
}

TEST(TokenCache, ValidUntilSixtySecondsBeforeExpiry) {
  EXPECT_TRUE(google::token_still_valid(1000, 939));
  EXPECT_FALSE(google::token_still_valid(1000, 940));
  EXPECT_FALSE(google::token_still_valid(30, 0)); // no wrap-around below the margin
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // A huge lifetime neither wraps nor lasts for ever.
  EXPECT_EQ(google::token_expiry(1000, kMax), 1000 + google::kMaxTokenLifetime);
  EXPECT_EQ(google::token_expiry(kMax - 5, 3600), kMax);
  EXPECT_EQ(google::token_expiry(1000, 3599), 4599u);
}

// ---- get_access_token against the fake ----------------------------------------------------------

TEST(AccessToken, NoPathSetSendsNothing) {
  GoogleSession session{GoogleSession::Unconfigured{}};
  auto token = get_access_token(session.state);
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error(), "Service account path not set");
  EXPECT_TRUE(session.fake.requests().empty());
}

TEST(AccessToken, FetchesWithAVerifiedAssertionAndCachesIt) {
  GoogleSession session;
  auto token = get_access_token(session.state);
  ASSERT_TRUE(token) << token.error() << " / " << session.fake.last_token_error();
  EXPECT_EQ(*token, session.fake.last_token());
  EXPECT_EQ(session.fake.last_jwt_header(), R"({"alg":"RS256","typ":"JWT"})");
  auto claims = nlohmann::ordered_json::parse(session.fake.last_jwt_claims());
  EXPECT_EQ(claims["aud"], session.fake.token_uri());
  EXPECT_EQ(claims["iss"], fakes::kTestClientEmail);
  EXPECT_EQ(claims["scope"], "https://www.googleapis.com/auth/androidpublisher");

  auto request = session.fake.requests().at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_TRUE(request.body.starts_with(
      "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer&assertion="));
  EXPECT_FALSE(request.has_header("Authorization"));
  EXPECT_FALSE(request.has_header("User-Agent"));

  EXPECT_EQ(get_access_token(session.state).value(), *token);
  EXPECT_EQ(session.fake.token_calls(), 1);
  EXPECT_EQ(session.state.cached_token.get(), *token);
}

TEST(AccessToken, ReusesUntilTheMarginThenFetchesAgain) {
  GoogleSession session;
  std::uint64_t now = 1'800'000'000;
  google::UnixClock clock = [&] { return now; };
  session.fake.set_token_expires_in(3600);
  ASSERT_TRUE(get_access_token(session.state, clock));
  EXPECT_EQ(session.state.token_expires_at.get(), now + 3600);
  const std::uint64_t expiry = now + 3600;

  // With a valid token the key file is not read at all.
  std::filesystem::remove(session.key_path);
  now = expiry - 61;
  EXPECT_TRUE(get_access_token(session.state, clock));
  EXPECT_EQ(session.fake.token_calls(), 1);

  now = expiry - 60;
  auto stale = get_access_token(session.state, clock);
  ASSERT_FALSE(stale);
  EXPECT_TRUE(stale.error().starts_with("Cannot read service account file: No such file"))
      << stale.error();
  // A failed fetch leaves the stale token stored, never reused.
  EXPECT_TRUE(session.state.cached_token.get().has_value());
}

TEST(AccessToken, ShortLifetimeFetchesAgainAtOnce) {
  GoogleSession session;
  session.fake.set_token_expires_in(60);
  ASSERT_TRUE(get_access_token(session.state));
  ASSERT_TRUE(get_access_token(session.state));
  EXPECT_EQ(session.fake.token_calls(), 2);
}

TEST(AccessToken, HugeLifetimeIsCappedNotEternal) {
  GoogleSession session;
  session.fake.set_token_expires_in(
      nlohmann::ordered_json(std::numeric_limits<std::uint64_t>::max()));
  std::uint64_t now = 1'800'000'000;
  ASSERT_TRUE(get_access_token(session.state, [&] { return now; }));
  EXPECT_EQ(session.state.token_expires_at.get(), now + google::kMaxTokenLifetime);
}

TEST(AccessToken, ErrorTextsOfEachStep) {
  struct Case {
    std::string name;
    std::function<void(GoogleSession&)> arrange;
    std::string expected_prefix;
  };
  auto write_key = [](GoogleSession& s, const std::string& json) {
    s.dir.write("service-account.json", json);
  };
  const std::vector<Case> cases = {
      {"missing file", [](GoogleSession& s) { std::filesystem::remove(s.key_path); },
       "Cannot read service account file: No such file or directory"},
      {"directory", [](GoogleSession& s) { s.state.service_account_path.set(s.dir.path()); },
       "Cannot read service account file: Is a directory"},
      {"not UTF-8", [&](GoogleSession& s) { write_key(s, "{\"a\":\"\xff\"}"); },
       "Cannot read service account file: stream did not contain valid UTF-8"},
      {"no token_uri",
       [&](GoogleSession& s) {
         write_key(s, R"({"client_email":"a","private_key":"k","project_id":"p"})");
       },
       "Invalid service account JSON: missing field `token_uri`"},
      {"bad PEM",
       [&](GoogleSession& s) {
         write_key(s, fakes::service_account_json(s.fake.token_uri(),
                                                  "-----BEGIN PRIVATE KEY-----\nab c\n"));
       },
       "PEM decode error: "},
      {"not a key",
       [&](GoogleSession& s) {
         write_key(s, fakes::service_account_json(s.fake.token_uri(), "QUJD"));
       },
       "Failed to parse private key: "},
      {"unusable token_uri",
       [&](GoogleSession& s) { write_key(s, fakes::service_account_json("not a url")); },
       "Token request failed: builder error"},
      {"endpoint refuses",
       [](GoogleSession& s) {
         s.fake.script("POST", "/token", fakes::respond(400, R"({"error":"invalid_grant"})"));
       },
       R"(Token exchange failed: {"error":"invalid_grant"})"},
      {"endpoint answers no JSON",
       [](GoogleSession& s) { s.fake.script("POST", "/token", fakes::respond(200, "<html>")); },
       "error decoding response body"},
      {"numeric token",
       [](GoogleSession& s) {
         s.fake.script("POST", "/token", fakes::respond(200, R"({"access_token":7})"));
       },
       "No access_token in response"},
      {"connection dropped",
       [](GoogleSession& s) { s.fake.script("POST", "/token", fakes::dropped_connection()); },
       "Token request failed: error sending request for url (http://127.0.0.1:"},
  };
  for (const auto& c : cases) {
    GoogleSession session;
    c.arrange(session);
    auto token = get_access_token(session.state);
    ASSERT_FALSE(token) << c.name;
    EXPECT_TRUE(token.error().starts_with(c.expected_prefix)) << c.name << ": " << token.error();
    EXPECT_FALSE(session.state.cached_token.get().has_value()) << c.name;
  }
}

TEST(AccessToken, WrongKeyIsRefusedByTheEndpoint) {
  GoogleSession session;
  session.dir.write(
      "service-account.json",
      fakes::service_account_json(session.fake.token_uri(), fakes::other_rsa_key().private_pem));
  auto token = get_access_token(session.state);
  ASSERT_FALSE(token);
  EXPECT_TRUE(token.error().starts_with("Token exchange failed: ")) << token.error();
  EXPECT_EQ(session.fake.last_token_error(), "the signature does not verify");
}

TEST(AccessToken, AFetchWithThePreviousKeyFileIsNotCached) {
  GoogleSession session;
  auto second_key = session.dir.write("second.json", session.fake.key_file_json());
  std::mutex mutex;
  std::condition_variable changed;
  bool arrived = false, path_changed = false;
  session.fake.on_token_request([&] {
    std::unique_lock lock(mutex);
    if (arrived)
      return; // only the first fetch waits
    arrived = true;
    changed.notify_all();
    changed.wait(lock, [&] { return path_changed; });
  });
  std::expected<std::string, std::string> first;
  std::thread fetch([&] { first = get_access_token(session.state); });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return arrived; });
  }
  auto set = commands::set_service_account_path(session.ctx, second_key.string());
  ASSERT_TRUE(set);
  {
    std::lock_guard lock(mutex);
    path_changed = true;
  }
  changed.notify_all();
  fetch.join();
  ASSERT_TRUE(first) << first.error();
  EXPECT_FALSE(session.state.cached_token.get().has_value());
  ASSERT_TRUE(get_access_token(session.state));
  EXPECT_EQ(session.fake.token_calls(), 2);
}

TEST(AccessToken, ConcurrentCallersBothSucceed) {
  GoogleSession session;
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] { ok += get_access_token(session.state).has_value() ? 1 : 0; });
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(ok.load(), 6);
  EXPECT_TRUE(session.state.cached_token.get().has_value());
}

TEST(AccessToken, NoSecretReachesTheLog) {
  fakes::LogCapture capture;
  GoogleSession session;
  auto token = get_access_token(session.state).value();
  session.fake.script("POST", "/token", fakes::respond(401, R"({"error":"unauthorized_client"})"));
  session.state.cached_token.clear();
  (void)get_access_token(session.state);
  (void)commands::create_edit(session.ctx, "com.example.app");
  std::string log = capture.text();
  EXPECT_EQ(log.find(token), std::string::npos);
  EXPECT_EQ(log.find(session.fake.last_jwt().substr(0, 40)), std::string::npos);
  EXPECT_EQ(log.find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(log.find("Bearer"), std::string::npos);
}

// ---- the four connection commands ---------------------------------------------------------------

TEST(ConnectionCommands, SetPathRefusesMissingFilesAndKeepsTheState) {
  GoogleSession session;
  ASSERT_TRUE(commands::test_google_auth(session.ctx));
  auto token = session.state.cached_token.get();
  auto result =
      commands::set_service_account_path(session.ctx, (session.dir.path() / "nope").string());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "File does not exist");
  EXPECT_EQ(session.state.service_account_path.get(), session.key_path);
  EXPECT_EQ(session.state.cached_token.get(), token);

  // A good path replaces the path and clears the token (the expiry stays).
  auto expiry = session.state.token_expires_at.get();
  ASSERT_EQ(commands::set_service_account_path(session.ctx, session.key_path.string()).value(),
            Json(nullptr));
  EXPECT_FALSE(session.state.cached_token.get().has_value());
  EXPECT_EQ(session.state.token_expires_at.get(), expiry);
  ASSERT_TRUE(commands::test_google_auth(session.ctx));
  EXPECT_EQ(session.fake.token_calls(), 2);
}

TEST(ConnectionCommands, TestAuthAnswersTrueOrTheTokenError) {
  GoogleSession session;
  EXPECT_EQ(commands::test_google_auth(session.ctx).value(), Json(true));
  GoogleSession revoked;
  revoked.fake.script("POST", "/token", fakes::respond(400, R"({"error":"invalid_grant"})"));
  EXPECT_EQ(commands::test_google_auth(revoked.ctx).error(),
            R"(Token exchange failed: {"error":"invalid_grant"})");
}

TEST(ConnectionCommands, StatusIsUnconfiguredConnectedOrError) {
  GoogleSession unconfigured{GoogleSession::Unconfigured{}};
  EXPECT_EQ(commands::check_connection_status(unconfigured.ctx).value().dump(),
            R"({"googlePlay":"unconfigured","googlePlayError":null})");
  EXPECT_TRUE(unconfigured.fake.requests().empty());

  GoogleSession session;
  EXPECT_EQ(commands::check_connection_status(session.ctx).value().dump(),
            R"({"googlePlay":"connected","googlePlayError":null})");
  session.state.cached_token.clear();
  session.fake.script("POST", "/token", fakes::respond(400, "revoked"));
  EXPECT_EQ(commands::check_connection_status(session.ctx).value().dump(),
            R"({"googlePlay":"error","googlePlayError":"Token exchange failed: revoked"})");
}

TEST(ConnectionCommands, ServiceAccountInfo) {
  GoogleSession session{GoogleSession::Unconfigured{}};
  EXPECT_EQ(commands::read_service_account_info(session.ctx).error(),
            "Service account path not set");
  session.configure();
  EXPECT_EQ(
      commands::read_service_account_info(session.ctx).value().dump(),
      R"({"clientEmail":"publisher@kestrava-test.iam.gserviceaccount.com","projectId":"kestrava-test"})");

  session.dir.write("service-account.json", R"({"client_email": 5})");
  EXPECT_EQ(commands::read_service_account_info(session.ctx).value().dump(),
            R"({"clientEmail":"","projectId":""})");
  session.dir.write("service-account.json", R"([1, 2])");
  EXPECT_EQ(commands::read_service_account_info(session.ctx).value().dump(),
            R"({"clientEmail":"","projectId":""})");
  session.dir.write("service-account.json", "{\"private_key\": \"abc");
  EXPECT_EQ(commands::read_service_account_info(session.ctx).error(),
            "Invalid JSON: syntax error while parsing value: invalid string: missing closing "
            "quote at line 1 column 21");
  std::filesystem::remove(session.key_path);
  EXPECT_EQ(commands::read_service_account_info(session.ctx).error(),
            "Cannot read service account: No such file or directory");
}

} // namespace
} // namespace kestrava
