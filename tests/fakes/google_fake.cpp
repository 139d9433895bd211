/*
 * Answers HTTP requests the way Google's OAuth token endpoint and Play Developer API would, and
 * keeps their effects in memory so tests can inspect them. handle receives every request and
 * records it. Under mutex_ it logs the request and consumes the first matching script, then
 * dispatches by path to handle_token, handle_upload, the served image store, handle_play or, once
 * enable_control_routes has run, handle_control. Per-package committed state lives in apps_:
 * opening an edit copies it into edits_, edit routes change only that copy, and commit writes it
 * back. Play and upload calls pass only with a token that handle_token issued, and edit routes
 * need an edit opened first.
 */
#include "fakes/google_fake.h"

#include <chrono>

namespace kestrava::fakes {
namespace {

// Compared byte for byte with the grant_type form field, so any other spelling is refused as an
// unsupported grant type.
constexpr const char* kGrantType = "urn:ietf:params:oauth:grant-type:jwt-bearer";
// The exact value the JWT's scope claim must carry; a list of several scopes does not match.
constexpr const char* kScope = "https://www.googleapis.com/auth/androidpublisher";

// Google's error envelope: {"error":{"code":..,"message":..,"status":..}}, with members kept in
// that order by ordered_json.
FakeJson google_error(int code, const std::string& message, const std::string& status) {
  return FakeJson{{"error", {{"code", code}, {"message", message}, {"status", status}}}};
}

// dump() with no indent gives compact JSON, so replies carry no whitespace between tokens.
void reply_json(httplib::Response& response, int status, const FakeJson& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json; charset=UTF-8");
}

void not_found(httplib::Response& response, const std::string& what) {
  reply_json(response, 404, google_error(404, what + " not found.", "NOT_FOUND"));
}

void unauthenticated(httplib::Response& response) {
  reply_json(
      response, 401,
      google_error(401, "Request had invalid authentication credentials.", "UNAUTHENTICATED"));
}

// Splits on every '/' and keeps empty segments, because the loop runs while start <= size. For
// example "a//b/" gives "a", "", "b" and a final "" (start reaches 5, find fails, end becomes 5).
// An empty path gives one empty segment.
std::vector<std::string> split_raw(std::string_view path) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos)
      end = path.size();
    segments.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return segments;
}

// Whole seconds since the system clock's epoch, truncated by duration_cast; used for an edit's
// expiry.
std::uint64_t now_seconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// Drops null members, as Google leaves unset fields out of its replies.
FakeJson without_nulls(const FakeJson& object) {
  FakeJson out = FakeJson::object();
  // A value that is not an object (array, string, number, null) becomes {}; a track release given
  // as a string is therefore stored as an empty object.
  if (!object.is_object())
    return out;
  for (const auto& [key, value] : object.items())
    if (!value.is_null())
      out[key] = value;
  return out;
}

// The value stored under `key`, if any.
template <typename Map>
std::optional<typename Map::mapped_type> value_at(const Map& map, const typename Map::key_type& key) {
  // The mapped value is returned as a copy, so callers may hold it after the lock is released.
  auto it = map.find(key);
  if (it == map.end())
    return std::nullopt;
  return it->second;
}

std::optional<FakeJson> parse_body(const LoggedRequest& request) {
  // The false argument turns off exceptions: malformed text yields a discarded value instead of
  // throwing. Only the first kKeptBodyBytes bytes of the body are kept, so a longer JSON body is
  // cut short and fails to parse here.
  auto value = FakeJson::parse(request.body, nullptr, false);
  if (value.is_discarded())
    return std::nullopt;
  return value;
}

// The body of a PUT as a JSON object; anything else is answered with 400 and nullopt.
std::optional<FakeJson> object_body(const LoggedRequest& request, httplib::Response& response) {
  // A body that parses but is not an object, such as [] or 5, gets the same 400 as text that is
  // not JSON.
  auto body = parse_body(request);
  if (body && body->is_object())
    return body;
  reply_json(response, 400, google_error(400, "Invalid JSON payload.", "INVALID_ARGUMENT"));
  return std::nullopt;
}

// A control body's member as given, or nullopt when it is absent or null.
std::optional<FakeJson> non_null_member(const FakeJson& body, const char* key) {
  // Absent and explicit null are treated alike, so set_app receives nullopt and clears the listing
  // or the details in either case.
  if (!body.contains(key) || body[key].is_null())
    return std::nullopt;
  return body[key];
}

// Google's answer to media sent anywhere but an /upload/ address with uploadType=media.
void media_refused(httplib::Response& response) {
  // Shared by image POSTs to the metadata path and by upload-path requests whose query lacks
  // uploadType=media.
  reply_json(response, 400,
             google_error(400,
                          "Upload requests must include an uploadType URL parameter and a URL "
                          "path beginning with /upload/",
                          "INVALID_ARGUMENT"));
}

// True when the raw query holds uploadType=media.
bool media_upload_query(std::string_view query) {
  // Each '&'-separated piece is compared raw and whole, so "uploadType=Media" or a percent-encoded
  // "uploadType%3Dmedia" do not count. An empty query gives one empty piece and false.
  std::size_t start = 0;
  while (start <= query.size()) {
    auto end = query.find('&', start);
    if (end == std::string_view::npos)
      end = query.size();
    if (query.substr(start, end - start) == "uploadType=media")
      return true;
    start = end + 1;
  }
  return false;
}

// An image as the list and the upload reply describe it.
FakeJson image_json(const UploadedImage& image) {
  // Only id, url and sha256 are exposed; the content type, length, bytes and target stay internal.
  return {{"id", image.id}, {"url", image.url}, {"sha256", image.sha256}};
}

FakeJson record_json(const LoggedRequest& r) {
  // Headers become [name, value] pairs in an array, which keeps their order and any repeated
  // names.
  FakeJson headers = FakeJson::array();
  for (const auto& [name, value] : r.headers)
    headers.push_back({name, value});
  FakeJson out = {{"method", r.method},
                  {"target", r.target},
                  {"headers", headers},
                  {"bodyLength", r.body_length},
                  {"bodySha256", r.body_sha256}};
  // Bodies are included only when the whole body is at most 64 KiB. Dumping with
  // error_handler_t::replace turns invalid UTF-8 into replacement characters instead of throwing,
  // and parsing that text back gives a JSON string that is safe to embed.
  if (r.body_length <= 64 * 1024) {
    auto text = FakeJson(r.body).dump(-1, ' ', false, FakeJson::error_handler_t::replace);
    out["body"] = FakeJson::parse(text);
  }
  return out;
}

} // namespace

// Catch-all patterns send every method through handle. GET is registered without a content reader,
// so handle gets nullptr; the others stream their bodies through the reader. start() comes last,
// after every route is registered.
GoogleFake::GoogleFake(const TestKey& trusted_key, std::string client_email)
    : key_(trusted_key), client_email_(std::move(client_email)) {
  auto& server = server_.server();
  server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, response, nullptr);
  });
  auto with_body = [this](const httplib::Request& request, httplib::Response& response,
                          const httplib::ContentReader& reader) {
    handle(request, response, &reader);
  };
  server.Post(".*", with_body);
  server.Put(".*", with_body);
  server.Patch(".*", with_body);
  server.Delete(".*", with_body);
  server_.start();
}

// stop() runs in the body, before any member is destroyed. The mutex and all state the handlers
// touch are declared after server_ and so are destroyed before server_'s own destructor would run.
GoogleFake::~GoogleFake() { server_.stop(); }

Endpoints GoogleFake::endpoints(Endpoints others) const {
  others.play_api_base = base_url() + kApiPrefix;
  others.play_upload_base = base_url() + kUploadPrefix;
  return others;
}

FakeJson GoogleFake::endpoints_json() const {
  return FakeJson{{"playApiBase", base_url() + kApiPrefix},
                  {"playUploadBase", base_url() + kUploadPrefix}};
}

std::string GoogleFake::key_file_json() const {
  // The key file's token_uri points at this fake, so a client using it sends its JWT here.
  // check_jwt then requires aud to equal that same address.
  return service_account_json(token_uri(), key_.private_pem, client_email_);
}

void GoogleFake::script(std::string method, std::string path_suffix, ScriptedReply reply,
                        int times) {
  std::lock_guard lock(mutex_);
  // Scripts are appended and take_script scans from the front, so the earliest matching script
  // answers first.
  scripts_.push_back(Script{std::move(method), std::move(path_suffix), std::move(reply), times});
}

void GoogleFake::clear_scripts() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
}

void GoogleFake::on_token_request(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  // The hook is copied out and called without the lock (see handle), so it may call back into the
  // fake.
  token_hook_ = std::move(hook);
}

void GoogleFake::set_token_expires_in(FakeJson value) {
  std::lock_guard lock(mutex_);
  // A null value makes handle_token leave expires_in out of the reply.
  expires_in_ = std::move(value);
}

void GoogleFake::revoke_tokens() {
  std::lock_guard lock(mutex_);
  // Only the set of valid tokens is emptied. token_calls_ keeps counting, so later tokens get new
  // numbers, and a revoked name cannot become valid again.
  issued_tokens_.clear();
}

void GoogleFake::forget_app(const std::string& package) {
  std::lock_guard lock(mutex_);
  // Committed state is erased, but edits already in edits_ stay reachable by their ids.
  missing_apps_.insert(package);
  apps_.erase(package);
}

void GoogleFake::set_app(const std::string& package, std::optional<FakeJson> en_listing,
                         std::optional<FakeJson> details) {
  std::lock_guard lock(mutex_);
  // Clears a previous forget_app. The app's tracks are left as they were, and edits already open
  // keep the copies they took.
  missing_apps_.erase(package);
  App& app = apps_[package];
  if (en_listing) {
    FakeJson listing = without_nulls(*en_listing);
    // The language member is forced to "en-US", whatever the given listing says.
    listing["language"] = "en-US";
    app.listings["en-US"] = listing;
  } else {
    app.listings.erase("en-US");
  }
  app.details = details ? std::optional<FakeJson>(without_nulls(*details)) : std::nullopt;
}

void GoogleFake::set_reviews_reply(FakeJson reply) {
  std::lock_guard lock(mutex_);
  reviews_reply_ = std::move(reply);
}

void GoogleFake::set_next_version_code(std::uint64_t code) {
  std::lock_guard lock(mutex_);
  next_version_code_ = code;
}

std::vector<LoggedRequest> GoogleFake::requests() const { return locked_copy(log_); }

// Leaves out /token and paths under /_fake/. The latter are logged only while control routes are
// off; /images/ fetches and unknown paths are kept.
std::vector<LoggedRequest> GoogleFake::play_requests() const {
  std::lock_guard lock(mutex_);
  std::vector<LoggedRequest> out;
  for (const auto& r : log_)
    if (r.path != "/token" && !r.path.starts_with("/_fake/"))
      out.push_back(r);
  return out;
}

// Each getter takes the lock for its own copy only, so two calls may see different moments.
int GoogleFake::token_calls() const { return locked_copy(token_calls_); }
std::string GoogleFake::last_jwt() const { return locked_copy(last_jwt_); }
std::string GoogleFake::last_jwt_header() const { return locked_copy(last_jwt_header_); }
std::string GoogleFake::last_jwt_claims() const { return locked_copy(last_jwt_claims_); }
std::string GoogleFake::last_token() const { return locked_copy(last_token_); }
std::string GoogleFake::last_token_error() const { return locked_copy(last_token_error_); }
std::vector<UploadedBundle> GoogleFake::bundles() const { return locked_copy(bundles_); }

const GoogleFake::Edit* GoogleFake::edit_by_id(const std::string& id) const {
  // Takes no lock itself; every caller here holds mutex_ already.
  auto it = edits_.find(id);
  return it == edits_.end() ? nullptr : &it->second;
}

std::vector<UploadedImage> GoogleFake::images(const std::string& edit_id,
                                              const std::string& language,
                                              const std::string& type) const {
  std::lock_guard lock(mutex_);
  const Edit* edit = edit_by_id(edit_id);
  if (edit == nullptr)
    return {};
  // A missing edit or a missing (language, type) pair both give an empty list.
  return value_at(edit->images, {language, type}).value_or(std::vector<UploadedImage>{});
}

std::optional<FakeJson> GoogleFake::listing(const std::string& edit_id,
                                            const std::string& language) const {
  std::lock_guard lock(mutex_);
  const Edit* edit = edit_by_id(edit_id);
  return edit == nullptr ? std::nullopt : value_at(edit->listings, language);
}

std::optional<FakeJson> GoogleFake::details(const std::string& edit_id) const {
  std::lock_guard lock(mutex_);
  const Edit* edit = edit_by_id(edit_id);
  return edit == nullptr ? std::nullopt : edit->details;
}

std::optional<FakeJson> GoogleFake::track(const std::string& edit_id,
                                          const std::string& track) const {
  std::lock_guard lock(mutex_);
  const Edit* edit = edit_by_id(edit_id);
  return edit == nullptr ? std::nullopt : value_at(edit->tracks, track);
}

// Takes a pointer to one of Edit's bool members, so the same scan serves both open_edits and
// committed_edits.
std::set<std::string> GoogleFake::edit_ids(bool Edit::*flag) const {
  std::lock_guard lock(mutex_);
  std::set<std::string> out;
  for (const auto& [id, edit] : edits_)
    if (edit.*flag)
      out.insert(id);
  return out;
}

// An edit closed by DELETE is in neither set; a committed one appears only in committed_edits.
std::set<std::string> GoogleFake::open_edits() const { return edit_ids(&Edit::open); }
std::set<std::string> GoogleFake::committed_edits() const { return edit_ids(&Edit::committed); }

void GoogleFake::clear_log() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

void GoogleFake::enable_control_routes() {
  std::lock_guard lock(mutex_);
  control_routes_ = true;
}

// The caller holds mutex_. An empty method matches any method, and an empty suffix matches every
// path; matching is on the raw path, with percent-encoding kept. With times = 2, the first match
// leaves 1 and the second leaves 0 and erases the entry. times of 0 or less never runs out. The
// function returns right after erase, so the invalidated iterator is not used again.
std::optional<ScriptedReply> GoogleFake::take_script(const LoggedRequest& request) {
  for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
    if (!it->method.empty() && it->method != request.method)
      continue;
    if (!request.path.ends_with(it->path_suffix))
      continue;
    ScriptedReply reply = it->reply;
    if (it->times > 0 && --it->times == 0)
      scripts_.erase(it);
    return reply;
  }
  return std::nullopt;
}

void GoogleFake::handle(const httplib::Request& raw, httplib::Response& response,
                        const httplib::ContentReader* reader) {
  // Reading the body happens before the lock, so a slow upload does not block other requests.
  LoggedRequest request = record(raw, reader);
  std::optional<ScriptedReply> scripted;
  bool control = false;
  {
    std::lock_guard lock(mutex_);
    // Deciding on control, logging and taking a script happen under one lock, so scripts are
    // consumed in the same order the log shows. Control requests are neither logged nor scripted.
    control = control_routes_ && request.path.starts_with("/_fake/");
    if (!control) {
      log_.push_back(request);
      scripted = take_script(request);
    }
  }
  if (control)
    return handle_control(request, response);
  if (request.path == "/token") {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      ++token_calls_;
      hook = token_hook_;
    }
    if (hook)
      hook();
    // A scripted token reply is applied after the hook, so hooks run and token_calls_ counts
    // scripted calls too.
    if (scripted)
      return apply(*scripted, raw, response);
    // handle_token takes the lock itself, which is why it is called before the lock below.
    return handle_token(request, response);
  }
  if (scripted)
    return apply(*scripted, raw, response);
  // From here the lock is held through the handler; handle_upload and handle_play rely on it and
  // must not lock again.
  std::lock_guard lock(mutex_);
  if (request.path.starts_with(kUploadPrefix))
    return handle_upload(request, response);
  if (request.path.starts_with("/images/") && request.method == "GET") {
    // substr(8) removes "/images/", leaving the id such as "img-3". Served images need no token.
    auto it = served_images_.find(request.path.substr(8));
    if (it == served_images_.end())
      return not_found(response, "Image");
    response.status = 200;
    response.set_content(it->second.bytes, it->second.content_type);
    return;
  }
  // The '/' after the prefix is required, so the bare prefix path falls through to the
  // unknown-path 404.
  if (request.path.starts_with(std::string(kApiPrefix) + "/"))
    return handle_play(request, response);
  reply_json(response, 404, google_error(404, "Unknown path " + request.path, "NOT_FOUND"));
}

// Called by handle_token with mutex_ held. The checks run in order and return the first failure as
// text. The assertion must have exactly two dots, so a fourth part fails as well.
std::optional<std::string> GoogleFake::check_jwt(const std::string& assertion) {
  auto first = assertion.find('.');
  auto second = first == std::string::npos ? std::string::npos : assertion.find('.', first + 1);
  if (second == std::string::npos || assertion.find('.', second + 1) != std::string::npos)
    return "the assertion is not three dot-separated parts";
  auto header = base64url_decode(assertion.substr(0, first));
  auto claims = base64url_decode(assertion.substr(first + 1, second - first - 1));
  auto signature = base64url_decode(assertion.substr(second + 1));
  if (!header || !claims || !signature)
    return "a part is not unpadded Base64url";
  // Decoded header and claims are stored before they are checked, so tests can read them after a
  // refusal too.
  last_jwt_header_ = *header;
  last_jwt_claims_ = *claims;
  // A byte-for-byte comparison: a different member order or any whitespace fails.
  if (*header != R"({"alg":"RS256","typ":"JWT"})")
    return "unexpected JWT header";
  // The signature covers the raw text of the first two parts, dot included, as sent.
  if (!verify_rs256(key_.pkey, assertion.substr(0, second), *signature))
    return "the signature does not verify";
  auto parsed = FakeJson::parse(*claims, nullptr, false);
  if (!parsed.is_object())
    return "the claims are not a JSON object";
  std::vector<std::string> keys;
  for (const auto& [key, value] : parsed.items())
    keys.push_back(key);
  // ordered_json keeps document order, so the claims must appear in exactly this order and no
  // other member is allowed.
  if (keys != std::vector<std::string>{"aud", "exp", "iat", "iss", "scope"})
    return "the claims are not exactly aud, exp, iat, iss, scope in this order";
  if (parsed["aud"] != token_uri())
    return "aud is not the token endpoint";
  if (parsed["iss"] != client_email_)
    return "iss is not the service account";
  if (parsed["scope"] != kScope)
    return "scope is not the Play Developer API's";
  // nlohmann parses non-negative integers as unsigned, so negative values and fractions fail here.
  if (!parsed["iat"].is_number_unsigned() || !parsed["exp"].is_number_unsigned())
    return "iat and exp must be integers";
  // The lifetime must be exactly one hour: iat 1000 needs exp 4600.
  if (parsed["exp"].get<std::uint64_t>() != parsed["iat"].get<std::uint64_t>() + 3600)
    return "exp is not iat + 3600";
  // Dumping again gives compact JSON in the same member order. Any added spaces or different
  // escapes make the text differ.
  if (parsed.dump() != *claims)
    return "the claims are not compact JSON";
  return std::nullopt;
}

void GoogleFake::handle_token(const LoggedRequest& request, httplib::Response& response) {
  std::lock_guard lock(mutex_);
  auto fields = parse_form(request.body);
  std::string grant, assertion;
  for (const auto& [name, value] : fields) {
    if (name == "grant_type")
      grant = value;
    if (name == "assertion")
      assertion = value;
  }
  // The assertion is stored even when the request is refused.
  last_jwt_ = assertion;
  std::optional<std::string> problem;
  if (request.method != "POST")
    problem = "the token endpoint takes POST";
  else if (request.header("Content-Type") != "application/x-www-form-urlencoded")
    problem = "the body is not a URL-encoded form";
  else if (fields.size() != 2 || fields[0].first != "grant_type" || fields[1].first != "assertion")
    problem = "the form is not grant_type then assertion";
  else if (grant != kGrantType)
    problem = "unsupported grant type";
  else
    problem = check_jwt(assertion);
  if (problem) {
    last_token_error_ = *problem;
    reply_json(response, 400,
               FakeJson{{"error", "invalid_grant"}, {"error_description", *problem}});
    return;
  }
  // The number comes from token_calls_, which counts every /token request, including refused and
  // scripted ones. After one refused call, a good call yields "fake-token-2".
  last_token_ = "fake-token-" + std::to_string(token_calls_);
  issued_tokens_.insert(last_token_);
  // Members go out in the order access_token, expires_in (if not null), token_type, since
  // ordered_json keeps insertion order.
  FakeJson reply = {{"access_token", last_token_}};
  if (!expires_in_.is_null())
    reply["expires_in"] = expires_in_;
  reply["token_type"] = "Bearer";
  reply_json(response, 200, reply);
}

bool GoogleFake::authorized(const LoggedRequest& request) const {
  auto header = request.header("Authorization");
  // "Bearer " is matched case-sensitively, and the rest must be exactly an issued token.
  return header && header->starts_with("Bearer ") && issued_tokens_.contains(header->substr(7));
}

GoogleFake::Edit* GoogleFake::find_edit(const std::string& package, const std::string& id) {
  auto it = edits_.find(id);
  // A closed or committed edit, or an id opened for another package, is treated as absent and
  // answered with 404.
  if (it == edits_.end() || it->second.package != package || !it->second.open)
    return nullptr;
  return &it->second;
}

void GoogleFake::handle_play(const LoggedRequest& request, httplib::Response& response) {
  if (!authorized(request))
    return unauthenticated(response);
  // The path after the prefix and its '/' is split raw and each segment decoded afterwards, so an
  // encoded '/' (%2F) stays inside its segment.
  auto raw =
      split_raw(std::string_view(request.path).substr(std::string_view(kApiPrefix).size() + 1));
  std::vector<std::string> seg;
  for (const auto& s : raw)
    seg.push_back(percent_decode(s));
  const std::string& method = request.method;
  if (seg.empty())
    return not_found(response, "Resource");
  const std::string package = seg[0];

  // Any authorized GET gets the same stored reply, whatever the package, even one passed to
  // forget_app.
  if (seg.size() == 2 && seg[1] == "reviews" && method == "GET") {
    reply_json(response, 200, reviews_reply_);
    return;
  }
  if (seg.size() < 2 || seg[1] != "edits")
    return not_found(response, "Resource");

  if (seg.size() == 2 && method == "POST") {
    if (missing_apps_.contains(package))
      return not_found(response, "Package " + package);
    // apps_[package] creates an empty App for an unknown package, so any package not forgotten can
    // open an edit.
    App& app = apps_[package];
    // Ids are the decimal text of a counter that grows by one for each opened edit.
    std::string id = std::to_string(next_edit_++);
    Edit edit;
    edit.package = package;
    // The edit works on copies of listings, details and tracks; images are not copied, so each
    // edit starts with none.
    edit.listings = app.listings;
    edit.details = app.details ? app.details : FakeJson{{"defaultLanguage", "en-US"}};
    edit.tracks = app.tracks;
    edits_[id] = std::move(edit);
    reply_json(response, 200,
               FakeJson{{"id", id}, {"expiryTimeSeconds", std::to_string(now_seconds() + 3600)}});
    return;
  }
  if (seg.size() < 3)
    return not_found(response, "Resource");

  // "{id}:validate" and "{id}:commit" are split before decoding, so an encoded ":" stays in the id.
  const std::string& raw_edit = raw[2];
  auto colon = raw_edit.find(':');
  const std::string edit_id = percent_decode(raw_edit.substr(0, colon));
  // With no ':', substr(0, npos) takes the whole segment as the id, and the action is empty. The
  // action is only looked at when the edit segment is last.
  const std::string action = colon == std::string::npos ? "" : raw_edit.substr(colon + 1);
  Edit* edit = find_edit(package, edit_id);
  if (edit == nullptr)
    return not_found(response, "Edit " + edit_id);
  const FakeJson edit_json = {{"id", edit_id}};

  if (seg.size() == 3) {
    if (action == "validate" && method == "POST")
      return reply_json(response, 200, edit_json);
    // Commit copies the edit's listings, details and tracks back to the app and closes the edit.
    // Images stay with the edit.
    if (action == "commit" && method == "POST") {
      App& app = apps_[package];
      app.listings = edit->listings;
      app.details = edit->details;
      app.tracks = edit->tracks;
      edit->open = false;
      edit->committed = true;
      return reply_json(response, 200, edit_json);
    }
    // DELETE closes the edit without copying anything back and answers 204 with no body.
    if (action.empty() && method == "DELETE") {
      edit->open = false;
      response.status = 204;
      return;
    }
    if (action.empty() && method == "GET")
      return reply_json(response, 200, edit_json);
    // Unknown actions such as ":foo" also land here.
    return not_found(response, "Method");
  }

  const std::string& kind = seg[3];
  if (kind == "details" && seg.size() == 4) {
    if (method == "GET")
      return reply_json(response, 200, edit->details.value_or(FakeJson::object()));
    if (method == "PUT") {
      auto body = object_body(request, response);
      if (!body)
        return;
      // PUT replaces the whole details object, with nulls dropped. Other methods on details fall
      // through to the final 404.
      edit->details = without_nulls(*body);
      return reply_json(response, 200, *edit->details);
    }
  }
  if (kind == "listings" && seg.size() == 5) {
    const std::string& language = seg[4];
    if (method == "GET") {
      auto it = edit->listings.find(language);
      if (it == edit->listings.end())
        return not_found(response, "Listing " + language);
      return reply_json(response, 200, it->second);
    }
    if (method == "PUT") {
      auto body = object_body(request, response);
      if (!body)
        return;
      FakeJson stored = without_nulls(*body);
      // The path's language overrides any language member in the body.
      stored["language"] = language;
      edit->listings[language] = stored;
      return reply_json(response, 200, stored);
    }
  }
  if (kind == "listings" && seg.size() == 6) {
    const auto key = std::make_pair(seg[4], seg[5]);
    // The key is (language, image type). operator[] creates an empty list even for a GET.
    auto& list = edit->images[key];
    if (method == "POST")  // image bytes are taken on the upload path only, as Google does
      return media_refused(response);
    if (method == "GET") {
      // With no images the reply is {}, with no images member, as Google leaves empty fields out.
      if (list.empty())
        return reply_json(response, 200, FakeJson::object());
      FakeJson images = FakeJson::array();
      for (const auto& image : list)
        images.push_back(image_json(image));
      return reply_json(response, 200, FakeJson{{"images", images}});
    }
    if (method == "DELETE") {
      // Deleted images drop out of the edit's list, but served_images_ still holds them, so their
      // URLs keep serving.
      FakeJson deleted = FakeJson::array();
      for (const auto& image : list)
        deleted.push_back({{"id", image.id}, {"url", image.url}});
      list.clear();
      return reply_json(response, 200, FakeJson{{"deleted", deleted}});
    }
  }
  if (kind == "tracks" && seg.size() == 5) {
    const std::string& name = seg[4];
    if (method == "GET") {
      auto it = edit->tracks.find(name);
      // An unknown track is answered with an empty release list but is not stored.
      if (it == edit->tracks.end())
        return reply_json(response, 200,
                          FakeJson{{"track", name}, {"releases", FakeJson::array()}});
      return reply_json(response, 200, it->second);
    }
    if (method == "PUT") {
      auto body = object_body(request, response);
      if (!body)
        return;
      // Google answers version codes as texts and leaves unset fields out.
      FakeJson stored = {{"track", name}, {"releases", FakeJson::array()}};
      // Only releases survive: other body members are dropped. A releases member that is missing
      // or not an array gives an empty list.
      if (auto releases = body->find("releases"); releases != body->end() && releases->is_array()) {
        for (const auto& release : *releases) {
          FakeJson out = without_nulls(release);
          // Numeric codes become text, so [42] is stored as ["42"]; codes already given as text
          // are kept as they are.
          if (auto codes = out.find("versionCodes"); codes != out.end() && codes->is_array())
            for (auto& code : *codes)
              if (code.is_number())
                code = std::to_string(code.get<std::uint64_t>());
          stored["releases"].push_back(out);
        }
      }
      edit->tracks[name] = stored;
      return reply_json(response, 200, stored);
    }
  }
  // Every combination not answered above, including unsupported methods on a known kind, ends
  // here.
  not_found(response, "Resource");
}

void GoogleFake::handle_upload(const LoggedRequest& request, httplib::Response& response) {
  // The caller holds mutex_. Authorization is checked before the path shape, so an unauthorized
  // upload gets 401 even on an unknown path.
  if (!authorized(request))
    return unauthenticated(response);
  // kUploadPrefix ends with '/', so what remains is "pkg/edits/id/..." and segments are
  // percent-decoded whole; here the edit id is not split at ':'.
  auto seg =
      split_path(std::string_view(request.path).substr(std::string_view(kUploadPrefix).size()));
  if (request.method != "POST" || seg.size() < 4 || seg[1] != "edits")
    return not_found(response, "Resource");
  // Bundles need exactly pkg/edits/id/bundles, and images exactly
  // pkg/edits/id/listings/language/type.
  const bool bundle_path = seg.size() == 4 && seg[3] == "bundles";
  const bool image_path = seg.size() == 6 && seg[3] == "listings";
  if (!bundle_path && !image_path)
    return not_found(response, "Resource");
  // The shape is checked before the query, so unknown shapes get 404 while known shapes without
  // uploadType=media get 400.
  if (!media_upload_query(request.query))
    return media_refused(response);
  Edit* edit = find_edit(seg[0], seg[2]);
  if (edit == nullptr)
    return not_found(response, "Edit " + seg[2]);
  if (image_path) {
    UploadedImage image;
    image.id = "img-" + std::to_string(next_image_++);
    // The URL points at this fake's /images/ route, which handle serves from served_images_.
    image.url = base_url() + "/images/" + image.id;
    image.content_type = request.header("Content-Type").value_or("");
    // length and sha256 cover the whole body, while bytes holds only the kept first part.
    image.length = request.body_length;
    image.sha256 = request.body_sha256;
    image.bytes = request.body;
    image.target = request.target;
    edit->images[std::make_pair(seg[4], seg[5])].push_back(image);
    // served_images_ outlives the edit, so the image stays fetchable after a commit, DELETE or
    // image deletion.
    served_images_[image.id] = image;
    return reply_json(response, 200, FakeJson{{"image", image_json(image)}});
  }
  UploadedBundle bundle;
  bundle.target = request.target;
  bundle.package = seg[0];
  bundle.edit_id = seg[2];
  // Version codes start at 1, or at the value given to set_next_version_code, and grow by one for
  // each bundle.
  bundle.version_code = next_version_code_++;
  bundle.length = request.body_length;
  bundle.sha256 = request.body_sha256;
  bundle.content_type = request.header("Content-Type").value_or("");
  // Bundles are kept globally rather than in the edit, so committing or deleting the edit leaves
  // them listed.
  bundles_.push_back(bundle);
  reply_json(response, 200,
             FakeJson{{"versionCode", bundle.version_code}, {"sha256", bundle.sha256}});
}

void GoogleFake::handle_control(const LoggedRequest& request, httplib::Response& response) {
  // No lock is held here, because the routes call public members that lock for themselves. A body
  // that is not JSON becomes {}, so every value falls back to its default.
  auto body = parse_body(request).value_or(FakeJson::object());
  const std::string& path = request.path;
  if (path == "/_fake/requests" && request.method == "GET") {
    FakeJson list = FakeJson::array();
    // Control requests are not logged, so this list never contains the call that asks for it.
    for (const auto& r : requests())
      list.push_back(record_json(r));
    return reply_json(response, 200, list);
  }
  if (path == "/_fake/bundles" && request.method == "GET") {
    FakeJson list = FakeJson::array();
    for (const auto& b : bundles())
      list.push_back({{"package", b.package},
                      {"editId", b.edit_id},
                      {"versionCode", b.version_code},
                      {"length", b.length},
                      {"sha256", b.sha256},
                      {"target", b.target}});
    return reply_json(response, 200, list);
  }
  if (request.method != "POST")
    return not_found(response, "Control route");
  if (path == "/_fake/script") {
    ScriptedReply reply;
    reply.status = body.value("status", 200);
    // A string body is used as given; any other JSON value is serialized. A missing body gives an
    // empty body.
    reply.body = body.contains("body") && !body["body"].is_string() ? body["body"].dump()
                                                                    : body.value("body", "");
    // An absent contentType keeps the default application/json, and null removes the content type.
    if (body.contains("contentType"))
      reply.content_type = body["contentType"].is_null()
                               ? std::nullopt
                               : std::optional<std::string>(body["contentType"].get<std::string>());
    reply.broken_body = body.value("brokenBody", false);
    reply.drop_connection = body.value("dropConnection", false);
    // Method and path default to empty, which match every request; times defaults to 1.
    script(body.value("method", ""), body.value("path", ""), reply, body.value("times", 1));
  } else if (path == "/_fake/reset") {
    // Only scripts and the log are cleared; apps, edits, tokens, images and bundles stay.
    clear_scripts();
    clear_log();
  } else if (path == "/_fake/app") {
    set_app(body.value("package", ""), non_null_member(body, "listing"),
            non_null_member(body, "details"));
  } else if (path == "/_fake/forget-app") {
    forget_app(body.value("package", ""));
  } else if (path == "/_fake/reviews") {
    // The whole control body becomes the reviews reply.
    set_reviews_reply(body);
  } else if (path == "/_fake/revoke") {
    revoke_tokens();
  } else {
    return not_found(response, "Control route");
  }
  // Every successful POST route ends with this one acknowledgement.
  reply_json(response, 200, FakeJson{{"ok", true}});
}

} // namespace kestrava::fakes
