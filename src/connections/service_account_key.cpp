/*
 * Reads and checks a service-account key file's text. read_key_document decodes the JSON and
 * refuses it when the reader's member lookup reports an error for any of four field names;
 * parse_service_account_key starts from that document and copies three required text fields into a
 * ServiceAccountKey. read_key_file loads the file under the size cap.
 */
#include "connections/service_account_key.h"

#include "net/http_client.h"
#include "net/json_reader.h"
#include "net/local_file.h"

namespace kestrava::google {

std::expected<net::JsonDocument, std::string> read_key_document(std::string_view text) {
  auto document = net::read_json(text);
  if (!document || !document->value.is_object())
    return document;
  const net::RecordReader reader(*document, document->value, "", "ServiceAccountKey");
  for (const char* name : {"client_email", "private_key", "token_uri", "project_id"})
    if (auto value = reader.member(name); !value)
      return std::unexpected(value.error());
  return document;
}

std::expected<ServiceAccountKey, std::string> parse_service_account_key(std::string_view text) {
  auto document = read_key_document(text);
  if (!document)
    return std::unexpected(document.error());
  net::RecordReader reader(*document, document->value, "", "ServiceAccountKey");
  if (auto error = reader.require_object())
    return std::unexpected(*error);
  ServiceAccountKey key;
  // project_id is checked when the document is read but is not kept.
  const std::pair<const char*, std::string ServiceAccountKey::*> fields[] = {
      {"client_email", &ServiceAccountKey::client_email},
      {"private_key", &ServiceAccountKey::private_key},
      {"token_uri", &ServiceAccountKey::token_uri},
  };
  for (const auto& [name, member] : fields) {
    auto value = reader.text(name);
    if (!value)
      return std::unexpected(value.error());
    // A field with no value gives the missing-field error ("missing field `token_uri`"), stopping
    // at the first such field in table order.
    if (!*value)
      return std::unexpected(reader.missing(name));
    key.*member = std::move(**value);
  }
  // token_uri later becomes an address, so a NUL in it is refused here with the address NUL text.
  if (key.token_uri.find('\0') != std::string::npos)
    return std::unexpected("invalid value for field `token_uri`: " + std::string(net::kNulInAddress));
  return key;
}

std::expected<std::string, std::string> read_key_file(const std::filesystem::path& path) {
  return net::read_text_file(path, kMaxKeyFileBytes);
}

} // namespace kestrava::google
