#pragma once
// What every Google Play command shares: the resource URLs, the bearer header, the per-kind
// request shapes, the 2xx test and the refusal text (prefix + reply body, or its status when the
// body is empty or unreadable: net::refusal_detail).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "main/command_result.h"
#include "main/commands.h"
#include "main/endpoints.h"
#include "net/http_client.h"
#include "net/local_file.h"

namespace kestrava::play {

// Resource URLs. Every value is percent-encoded as one path segment, so a value can never reach
// another resource with the bearer token; ordinary package names, ids, language tags, track
// names and image types are sent unchanged.
std::string edits_url(const Endpoints& endpoints, std::string_view package);
std::string edit_url(const Endpoints& endpoints, std::string_view package, std::string_view edit);
// edit_url + ":" + action ("validate", "commit").
std::string edit_action_url(const Endpoints& endpoints, std::string_view package,
                            std::string_view edit, std::string_view action);
std::string listing_url(const Endpoints& endpoints, std::string_view package, std::string_view edit,
                        std::string_view language);
std::string details_url(const Endpoints& endpoints, std::string_view package,
                        std::string_view edit);
std::string images_url(const Endpoints& endpoints, std::string_view package, std::string_view edit,
                       std::string_view language, std::string_view image_type);
std::string track_url(const Endpoints& endpoints, std::string_view package, std::string_view edit,
                      std::string_view track);
// Media go to the upload base with uploadType=media: the metadata addresses take no bytes.
std::string image_upload_url(const Endpoints& endpoints, std::string_view package,
                             std::string_view edit, std::string_view language,
                             std::string_view image_type);
std::string bundle_upload_url(const Endpoints& endpoints, std::string_view package,
                              std::string_view edit);
std::string reviews_url(const Endpoints& endpoints, std::string_view package,
                        std::uint32_t max_results);

// Request shapes; each carries "Authorization: Bearer <token>".
net::HttpRequest get_request(std::string url, const std::string& token);
net::HttpRequest delete_request(std::string url, const std::string& token);
// POST without a body, labelled as JSON (opening an edit).
net::HttpRequest post_json_without_body(std::string url, const std::string& token);
// POST without a body and "Content-Length: 0" (validate, commit).
net::HttpRequest post_empty(std::string url, const std::string& token);
net::HttpRequest put_json(std::string url, const std::string& token, const Json& body);
// POST of a local file's bytes, streamed from disk (never held whole in memory).
net::HttpRequest upload_request(std::string url, const std::string& token, std::string content_type,
                                std::shared_ptr<const net::RegularFile> file);

// The access token for a Play command, or the token error text unchanged.
std::expected<std::string, std::string> access_token(CommandContext& ctx);

// Sends the request: the reply (any status), or the HTTP client's text for a transport failure.
std::expected<net::HttpResponse, std::string> send_request(const net::HttpRequest& request);

// Streams a local file to `url` (a POST with the token): the 2xx reply, or the text to fail with.
// A file that cannot be read, before sending or while streaming, fails with `unreadable_prefix`
// + the system's text, and so does one larger than `max_bytes` ("the file is larger than
// 15 MiB"), before anything is sent; a refusal with `refusal_prefix` + the refusal detail.
std::expected<net::HttpResponse, std::string>
upload_file(CommandContext& ctx, std::string url, std::string content_type,
            const std::filesystem::path& file, std::string_view unreadable_prefix,
            std::string_view refusal_prefix, std::uint64_t max_bytes = net::kNoLimit);

// The reply body as text: invalid UTF-8 replaced, empty when the body could not be read.
std::string body_text(const net::HttpResponse& response);

// Sends and tests the status: a 2xx reply, or the transport text, or prefix + refusal detail.
std::expected<net::HttpResponse, std::string> exchange(const net::HttpRequest& request,
                                                       std::string_view refusal_prefix);

// Decodes a 2xx body as a record and writes it for the page; a body that does not decode
// answers the client's decoding text.
template <typename Reader>
CommandResult answer_record(const net::HttpResponse& response, Reader read) {
  if (response.body_error)
    return fail(net::unread_body_text(response));
  auto record = read(response.body);
  if (!record)
    return fail(std::string(net::kDecodeError));
  return records::to_json(*record);
}

// Token, the request built with it, then the 2xx test: the reply, or the text to fail with.
template <typename Build>
std::expected<net::HttpResponse, std::string>
authorized_exchange(CommandContext& ctx, Build build, std::string_view refusal_prefix) {
  auto token = access_token(ctx);
  if (!token)
    return std::unexpected(token.error());
  return exchange(build(*token), refusal_prefix);
}

// The usual command shape: the call, then the record.
template <typename Build, typename Reader>
CommandResult call_for_record(CommandContext& ctx, Build build, std::string_view refusal_prefix,
                              Reader read) {
  auto response = authorized_exchange(ctx, build, refusal_prefix);
  if (!response)
    return fail(response.error());
  return answer_record(*response, read);
}

// The same for commands that drop the 2xx body and answer null.
template <typename Build>
CommandResult call_without_answer(CommandContext& ctx, Build build,
                                  std::string_view refusal_prefix) {
  auto response = authorized_exchange(ctx, build, refusal_prefix);
  if (!response)
    return fail(response.error());
  return Json(nullptr);
}

} // namespace kestrava::play
