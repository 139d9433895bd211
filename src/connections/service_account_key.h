#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "net/json_reader.h"

namespace kestrava::google {

// The three keys of a service-account key file the token exchange needs; others are ignored.
struct ServiceAccountKey {
  std::string client_email;
  std::string private_key; // PEM text with a PKCS#8 body
  std::string token_uri;
};

// The key file's text as a document, as every reader of the file takes it: refused when it is no
// JSON, or when a field the app reads from it (the three above and `project_id`) occurs twice,
// since which of the two was meant cannot be told ("duplicate field `project_id`"). The error is
// the JSON reader's text, which never quotes the file's content.
std::expected<net::JsonDocument, std::string> read_key_document(std::string_view text);

// Reads the key file's text ("missing field `token_uri`").
std::expected<ServiceAccountKey, std::string> parse_service_account_key(std::string_view text);

// Real key files are about 2 KB; anything far larger is not one and is not read into memory.
inline constexpr std::uint64_t kMaxKeyFileBytes = 1024 * 1024;

// The key file's text: a regular UTF-8 file of at most kMaxKeyFileBytes, else the reason
// ("No such file or directory", "/dev/zero is not a regular file", "the file is larger than 1 MiB").
std::expected<std::string, std::string> read_key_file(const std::filesystem::path& path);

} // namespace kestrava::google
