#pragma once
// A loopback fake of Google's OAuth token endpoint and of the Play Developer API v3 (edits,
// listings, details, images, tracks, bundles, reviews), for native tests and, through its
// standalone executable (google_fake_main.cpp), for end-to-end runs.
//
// Token endpoint  POST {base}/token: checks the grant type, the JWT header and claims and its
//                 RS256 signature against the trusted key; issues "fake-token-N".
// Images          GET {base}/images/img-N serves an uploaded store image, as the list reports it.
// Play API        {base}/androidpublisher/v3/applications/... and
//                 {base}/upload/androidpublisher/v3/applications/...: stateful per edit; every
//                 Play request must carry "Authorization: Bearer <issued token>", else 401.
//                 Media (images, bundles) are taken only on the upload path with
//                 uploadType=media; image bytes posted to the metadata path are refused (400).
// Every request lands in the log (method, raw target, headers, body length and SHA-256).
// Scripted replies replace the fake's own answer for matching requests, in order.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_support.h"
#include "fakes/test_keys.h"
#include "main/endpoints.h"

namespace kestrava::fakes {

using FakeJson = nlohmann::ordered_json;

struct UploadedImage {
  std::string id;
  std::string url;
  std::string content_type;
  std::uint64_t length = 0;
  std::string sha256;
  std::string bytes; // served again at `url` (the first MiB)
  std::string target; // where the upload arrived: raw path and query
};

struct UploadedBundle {
  std::string package;
  std::string edit_id;
  std::uint64_t version_code = 0;
  std::uint64_t length = 0;
  std::string sha256;
  std::string content_type;
  std::string target; // where the upload arrived: raw path and query
};

class GoogleFake {
public:
  static constexpr const char* kApiPrefix = "/androidpublisher/v3/applications";
  static constexpr const char* kUploadPrefix = "/upload/androidpublisher/v3/applications/";

  explicit GoogleFake(const TestKey& trusted_key = test_rsa_key(),
                      std::string client_email = kTestClientEmail);
  ~GoogleFake();

  std::string base_url() const { return server_.base_url(); }
  int port() const { return server_.port(); }
  std::string token_uri() const { return base_url() + "/token"; }
  // play_api_base and play_upload_base pointing here; other addresses left as given.
  Endpoints endpoints(Endpoints others = {}) const;
  // The KESTRAVA_ENDPOINTS document for this fake.
  FakeJson endpoints_json() const;
  // A key file for this fake (the trusted key, our token_uri).
  std::string key_file_json() const;

  // ---- scripting -----------------------------------------------------------------------------
  // The next `times` requests (-1: all) whose method matches (empty: any) and whose raw path
  // equals or ends with `path_suffix` get `reply` instead of the fake's answer.
  void script(std::string method, std::string path_suffix, ScriptedReply reply, int times = 1);
  void clear_scripts();
  // Called (on the server's thread) as each token request arrives, before it is answered.
  void on_token_request(std::function<void()> hook);
  // The expires_in of issued tokens (any JSON: a number, text, null to leave it out).
  void set_token_expires_in(FakeJson value);
  // Forget every issued token: Play requests with them get 401 from now on.
  void revoke_tokens();
  // A package for which opening an edit answers 404.
  void forget_app(const std::string& package);
  void set_app(const std::string& package, std::optional<FakeJson> en_listing,
               std::optional<FakeJson> details);
  void set_reviews_reply(FakeJson reply);
  void set_next_version_code(std::uint64_t code);

  // ---- what the fake saw ---------------------------------------------------------------------
  std::vector<LoggedRequest> requests() const;      // every request, in arrival order
  std::vector<LoggedRequest> play_requests() const; // those that are not token requests
  int token_calls() const;
  std::string last_jwt() const;
  std::string last_jwt_header() const;  // decoded JSON text
  std::string last_jwt_claims() const;  // decoded JSON text
  std::string last_token() const;       // the most recently issued token
  std::string last_token_error() const; // why the last refused token request was refused
  std::vector<UploadedBundle> bundles() const;
  std::vector<UploadedImage> images(const std::string& edit_id, const std::string& language,
                                    const std::string& type) const;
  std::optional<FakeJson> listing(const std::string& edit_id, const std::string& language) const;
  std::optional<FakeJson> details(const std::string& edit_id) const;
  std::optional<FakeJson> track(const std::string& edit_id, const std::string& track) const;
  std::set<std::string> open_edits() const;
  std::set<std::string> committed_edits() const;
  void clear_log();

  // The control routes of the standalone mode (GET /_fake/requests, POST /_fake/script, ...).
  void enable_control_routes();

private:
  struct Edit {
    std::string package;
    bool open = true;
    bool committed = false;
    std::map<std::string, FakeJson> listings;
    std::optional<FakeJson> details;
    std::map<std::pair<std::string, std::string>, std::vector<UploadedImage>> images;
    std::map<std::string, FakeJson> tracks;
  };
  struct App {
    std::map<std::string, FakeJson> listings;
    std::optional<FakeJson> details;
    std::map<std::string, FakeJson> tracks;
  };
  struct Script {
    std::string method;
    std::string path_suffix;
    ScriptedReply reply;
    int times;
  };

  void handle(const httplib::Request& request, httplib::Response& response,
              const httplib::ContentReader* reader);
  void handle_token(const LoggedRequest& request, httplib::Response& response);
  void handle_play(const LoggedRequest& request, httplib::Response& response);
  void handle_upload(const LoggedRequest& request, httplib::Response& response);
  void handle_control(const LoggedRequest& request, httplib::Response& response);
  std::optional<ScriptedReply> take_script(const LoggedRequest& request);
  std::optional<std::string> check_jwt(const std::string& assertion);
  bool authorized(const LoggedRequest& request) const;
  Edit* find_edit(const std::string& package, const std::string& id);
  // The edit with this id, open or not (callers hold the lock).
  const Edit* edit_by_id(const std::string& id) const;
  // The ids of the edits whose `flag` is set.
  std::set<std::string> edit_ids(bool Edit::*flag) const;
  // A copy of a member, taken under the lock.
  template <typename T> T locked_copy(const T& member) const {
    std::lock_guard lock(mutex_);
    return member;
  }

  const TestKey& key_;
  std::string client_email_;
  LoopbackServer server_;
  bool control_routes_ = false;

  mutable std::mutex mutex_;
  std::vector<LoggedRequest> log_;
  std::vector<Script> scripts_;
  std::function<void()> token_hook_;
  FakeJson expires_in_ = 3599;
  std::set<std::string> issued_tokens_;
  int token_calls_ = 0;
  std::string last_jwt_, last_jwt_header_, last_jwt_claims_, last_token_, last_token_error_;
  std::set<std::string> missing_apps_;
  std::map<std::string, App> apps_;
  std::map<std::string, Edit> edits_;
  std::map<std::string, UploadedImage> served_images_;
  std::uint64_t next_edit_ = 17000000000000000001ull;
  std::uint64_t next_version_code_ = 1;
  int next_image_ = 1;
  std::vector<UploadedBundle> bundles_;
  FakeJson reviews_reply_ = FakeJson::object();
};

} // namespace kestrava::fakes
