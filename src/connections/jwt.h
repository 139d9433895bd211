#pragma once
// The signed assertion of the JWT bearer grant: RS256 over a PKCS#8 RSA key.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "connections/service_account_key.h"

namespace kestrava::google {

// OAuth scope of the Google Play Android Developer API.
inline constexpr std::string_view kAndroidPublisherScope =
    "https://www.googleapis.com/auth/androidpublisher";
inline constexpr std::uint64_t kAssertionLifetime = 3600;

// Compact JSON texts with their keys in alphabetical order.
std::string jwt_header_json();
std::string jwt_claims_json(const ServiceAccountKey& key, std::uint64_t issued_at);

// Base64url(header) "." Base64url(claims).
std::string jwt_signing_input(const ServiceAccountKey& key, std::uint64_t issued_at);

// The DER bytes inside the key's PEM text, which may carry escaped "\n" line breaks. Fails with
// "PEM decode error: " and the decoder's text.
std::expected<std::string, std::string> decode_private_key_pem(std::string_view private_key);

// The whole JWT for the key at `issued_at`, or the error text of the step that failed
// ("PEM decode error: …", "Failed to parse private key: …", "Failed to sign JWT: …").
std::expected<std::string, std::string> build_jwt(const ServiceAccountKey& key,
                                                  std::uint64_t issued_at);

} // namespace kestrava::google
