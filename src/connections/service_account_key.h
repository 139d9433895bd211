#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace kestrava::google {

// The three keys of a service-account key file the token exchange needs; others are ignored.
struct ServiceAccountKey {
  std::string client_email;
  std::string private_key; // PEM text with a PKCS#8 body
  std::string token_uri;
};

// Reads the key file's text. The error is the JSON reader's text ("missing field `token_uri`"),
// which never quotes the file's content.
std::expected<ServiceAccountKey, std::string> parse_service_account_key(std::string_view text);

} // namespace kestrava::google
