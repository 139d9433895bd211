#pragma once
// Base64 (RFC 4648) in the two forms the core needs: the standard alphabet with padding (data
// URLs, PEM bodies) and the URL alphabet without padding (JWT parts).
#include <expected>
#include <string>
#include <string_view>

namespace kestrava::google {

std::string base64_encode(std::string_view bytes);
std::string base64url_encode(std::string_view bytes);

// Strict decoding of the standard alphabet: canonical "=" padding, no whitespace, no stray bits.
// The error says what is wrong and where, never which characters were found.
std::expected<std::string, std::string> base64_decode(std::string_view text);

} // namespace kestrava::google
