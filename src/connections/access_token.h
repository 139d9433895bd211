#pragma once
// Google access tokens for every Play command: the cached token while it is valid, else a fresh
// one from the key file's token endpoint (JWT bearer grant).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "connections/service_account_key.h"
#include "main/app_state.h"
#include "net/http_client.h"

namespace kestrava::google {

// Current Unix time in whole seconds; a parameter so tests can move the clock.
using UnixClock = std::function<std::uint64_t()>;
std::uint64_t unix_now();

// A cached token is reused while now < expiry - 60.
inline constexpr std::uint64_t kExpiryMargin = 60;
inline constexpr std::uint64_t kDefaultTokenLifetime = 3600;
// However long the endpoint claims a token lives, the cache keeps it at most this long.
inline constexpr std::uint64_t kMaxTokenLifetime = 24 * 3600;

bool token_still_valid(std::uint64_t expires_at, std::uint64_t now);

// The token (bare, without "Bearer ") or one of the error texts of the token fetch.
std::expected<std::string, std::string> get_access_token(AppState& state,
                                                         const UnixClock& clock = unix_now);

// The form POST of the JWT bearer grant to the key's token_uri.
net::HttpRequest build_token_request(const ServiceAccountKey& key, const std::string& jwt);

struct TokenGrant {
  std::string access_token;
  std::uint64_t lifetime = kDefaultTokenLifetime; // seconds, as the reply's expires_in says
};
// Reads the token endpoint's reply: "Token exchange failed: " + body for a refusal (its status
// when the body is empty or unreadable, as a redirect's is), the client's
// decoding text for a 2xx body that is not JSON, "No access_token in response" without a token
// or with one that holds a line break or NUL.
std::expected<TokenGrant, std::string> parse_token_reply(const net::HttpResponse& response);

// now + lifetime, capped at kMaxTokenLifetime and never wrapping.
std::uint64_t token_expiry(std::uint64_t now, std::uint64_t lifetime);

} // namespace kestrava::google
