#include "connections/access_token.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <limits>

#include "connections/google_texts.h"
#include "connections/jwt.h"
#include "net/json_reader.h"
#include "net/local_file.h"

namespace kestrava::google {
namespace {

constexpr std::string_view kGrantType = "urn:ietf:params:oauth:grant-type:jwt-bearer";

std::optional<std::string> cached_valid_token(AppState& state, std::uint64_t now) {
  // Token lock first, then the expiry lock; released in the reverse order.
  auto token_lock = state.cached_token.lock();
  auto expiry_lock = state.token_expires_at.lock();
  const auto& token = state.cached_token.value_locked();
  const auto& expiry = state.token_expires_at.value_locked();
  if (token && expiry && token_still_valid(*expiry, now))
    return *token;
  return std::nullopt;
}

// Stores the token unless the key-file path changed while it was fetched: a token of the
// previous key must not outlive the switch. The path lock is held across the two stores so a
// path change cannot slip in between the check and the store (lock order: path, token, expiry).
void store_token(AppState& state, const std::filesystem::path& used_path, const std::string& token,
                 std::uint64_t expires_at) {
  auto path_lock = state.service_account_path.lock();
  const auto& current = state.service_account_path.value_locked();
  if (!current || *current != used_path) {
    spdlog::info(
        "Google access token discarded: the service-account path changed during the fetch");
    return;
  }
  {
    auto token_lock = state.cached_token.lock();
    state.cached_token.set_locked(token);
  }
  {
    auto expiry_lock = state.token_expires_at.lock();
    state.token_expires_at.set_locked(expires_at);
  }
}

} // namespace

std::uint64_t unix_now() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return seconds.count() < 0 ? 0 : static_cast<std::uint64_t>(seconds.count());
}

bool token_still_valid(std::uint64_t expires_at, std::uint64_t now) {
  return expires_at > kExpiryMargin && now < expires_at - kExpiryMargin;
}

std::uint64_t token_expiry(std::uint64_t now, std::uint64_t lifetime) {
  lifetime = std::min(lifetime, kMaxTokenLifetime);
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  return now > kMax - lifetime ? kMax : now + lifetime;
}

net::HttpRequest build_token_request(const ServiceAccountKey& key, const std::string& jwt) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = key.token_uri;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = "grant_type=" + net::encode_form_component(kGrantType) +
                 "&assertion=" + net::encode_form_component(jwt);
  // A redirect would re-post the signed assertion to wherever the reply points; it is answered
  // as the refusal it is instead.
  request.follow_redirects = false;
  request.max_body = net::caps::kToken;
  return request;
}

std::expected<TokenGrant, std::string> parse_token_reply(const net::HttpResponse& response) {
  if (!response.success())
    return std::unexpected(texts::join(texts::kTokenExchange, net::refusal_detail(response)));
  if (response.body_error)
    return std::unexpected(net::unread_body_text(response));
  auto document = net::read_json(response.body);
  if (!document)
    return std::unexpected(std::string(net::kDecodeError));
  const auto& reply = document->value;
  if (!reply.is_object())
    return std::unexpected(std::string(texts::kNoAccessToken));
  // A key given twice does not decode, as in every record read from Google: which of the two
  // was meant cannot be told.
  const net::RecordReader fields(*document, reply, "", "TokenReply");
  auto token = fields.member("access_token");
  auto lifetime = fields.member("expires_in");
  if (!token || !lifetime)
    return std::unexpected(std::string(net::kDecodeError));
  TokenGrant grant;
  // A token goes into the Authorization header of every later Play request: one that holds a
  // line break or another control character would break or spoil those requests, so it counts
  // as no token at all.
  if (*token == nullptr || !(*token)->is_string() ||
      net::check_header("Authorization", (*token)->get_ref<const std::string&>()))
    return std::unexpected(std::string(texts::kNoAccessToken));
  grant.access_token = (*token)->get<std::string>();
  if (const net::Json* value = *lifetime; value != nullptr) {
    if (auto seconds = net::json_u64(*value)) grant.lifetime = *seconds;
  }
  return grant;
}

std::expected<std::string, std::string> get_access_token(AppState& state, const UnixClock& clock) {
  if (auto token = cached_valid_token(state, clock()))
    return std::move(*token);

  auto path = state.service_account_path.get();
  if (!path)
    return std::unexpected(std::string(texts::kPathNotSet));

  auto text = read_key_file(*path);
  if (!text)
    return std::unexpected(texts::join(texts::kCannotReadKeyFile, text.error()));
  auto key = parse_service_account_key(*text);
  if (!key)
    return std::unexpected(texts::join(texts::kInvalidKeyJson, key.error()));

  auto jwt = build_jwt(*key, clock());
  if (!jwt)
    return std::unexpected(jwt.error());

  auto response = net::send(build_token_request(*key, *jwt));
  if (!response)
    return std::unexpected(texts::join(texts::kTokenRequest, response.error().message));
  auto grant = parse_token_reply(*response);
  if (!grant) {
    spdlog::warn("Google token exchange failed with HTTP status {}", response->status);
    return std::unexpected(grant.error());
  }

  store_token(state, *path, grant->access_token, token_expiry(clock(), grant->lifetime));
  return std::move(grant->access_token);
}

} // namespace kestrava::google
