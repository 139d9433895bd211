/*
 * Builds the Play resource addresses and bearer-authorised requests, sends them, and turns
 * transport failures and non-2xx replies into failure texts. Metadata addresses grow from
 * edits_url by appending encoded segments. Media uploads use the separate upload base with
 * uploadType=media. send_request treats any answered status as a reply, and exchange adds the 2xx
 * test on top of it. upload_file fetches a token, opens and size-checks a local file and streams
 * it; send failures are logged through spdlog with the request's URL.
 */
#include "publishing/play_api.h"

#include <spdlog/spdlog.h>

#include "connections/access_token.h"
#include "connections/google_texts.h"
#include "net/local_file.h"

namespace kestrava::play {
namespace {

std::string segment(std::string_view value) { return net::encode_path_segment(value); }

// Every request shape starts here, so each carries one Authorization header of "Bearer " plus the
// token. Any shape-specific header is appended after it.
net::HttpRequest bearer(std::string method, std::string url, const std::string& token) {
  net::HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.headers.emplace_back("Authorization", "Bearer " + token);
  return request;
}

} // namespace

std::string edits_url(const Endpoints& endpoints, std::string_view package) {
  // With a base B and package "com.example.app" this gives B + "/com.example.app/edits". A "/" is
  // inserted after the base here.
  return endpoints.play_api_base + "/" + segment(package) + "/edits";
}

std::string edit_url(const Endpoints& endpoints, std::string_view package, std::string_view edit) {
  return edits_url(endpoints, package) + "/" + segment(edit);
}

std::string edit_action_url(const Endpoints& endpoints, std::string_view package,
                            std::string_view edit, std::string_view action) {
  // The action is appended after ":" without encoding, unlike every other part of the address, so
  // callers pass fixed words such as "validate".
  return edit_url(endpoints, package, edit) + ":" + std::string(action);
}

std::string listing_url(const Endpoints& endpoints, std::string_view package, std::string_view edit,
                        std::string_view language) {
  return edit_url(endpoints, package, edit) + "/listings/" + segment(language);
}

std::string details_url(const Endpoints& endpoints, std::string_view package,
                        std::string_view edit) {
  return edit_url(endpoints, package, edit) + "/details";
}

std::string images_url(const Endpoints& endpoints, std::string_view package, std::string_view edit,
                       std::string_view language, std::string_view image_type) {
  return listing_url(endpoints, package, edit, language) + "/" + segment(image_type);
}

std::string track_url(const Endpoints& endpoints, std::string_view package, std::string_view edit,
                      std::string_view track) {
  return edit_url(endpoints, package, edit) + "/tracks/" + segment(track);
}

namespace {
constexpr std::string_view kMediaUpload = "?uploadType=media";

std::string upload_edit_url(const Endpoints& endpoints, std::string_view package,
                            std::string_view edit) {
  return endpoints.play_upload_base + segment(package) + "/edits/" + segment(edit);
}
} // namespace

std::string image_upload_url(const Endpoints& endpoints, std::string_view package,
                             std::string_view edit, std::string_view language,
                             std::string_view image_type) {
  return upload_edit_url(endpoints, package, edit) + "/listings/" + segment(language) + "/" +
         segment(image_type) + std::string(kMediaUpload);
}

std::string bundle_upload_url(const Endpoints& endpoints, std::string_view package,
                              std::string_view edit) {
  return upload_edit_url(endpoints, package, edit) + "/bundles" + std::string(kMediaUpload);
}

std::string reviews_url(const Endpoints& endpoints, std::string_view package,
                        std::uint32_t max_results) {
  // maxResults is written as a decimal query parameter: 20 gives ".../reviews?maxResults=20".
  return endpoints.play_api_base + "/" + segment(package) +
         "/reviews?maxResults=" + std::to_string(max_results);
}

net::HttpRequest get_request(std::string url, const std::string& token) {
  return bearer("GET", std::move(url), token);
}

net::HttpRequest delete_request(std::string url, const std::string& token) {
  return bearer("DELETE", std::move(url), token);
}

net::HttpRequest post_json_without_body(std::string url, const std::string& token) {
  auto request = bearer("POST", std::move(url), token);
  request.headers.emplace_back("Content-Type", "application/json");
  return request;
}

net::HttpRequest post_empty(std::string url, const std::string& token) {
  auto request = bearer("POST", std::move(url), token);
  request.headers.emplace_back("Content-Length", "0");
  return request;
}

net::HttpRequest put_json(std::string url, const std::string& token, const Json& body) {
  auto request = bearer("PUT", std::move(url), token);
  request.headers.emplace_back("Content-Type", "application/json");
  // An indent of -1 gives compact JSON. ensure_ascii false writes non-ASCII text as UTF-8. The
  // replace handler substitutes invalid UTF-8 instead of throwing, so a bad text value still
  // yields a body.
  request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
  return request;
}

net::HttpRequest upload_request(std::string url, const std::string& token, std::string content_type,
                                std::shared_ptr<const net::RegularFile> file) {
  auto request = bearer("POST", std::move(url), token);
  request.headers.emplace_back("Content-Type", std::move(content_type));
  request.body_file = std::move(file);
  return request;
}

std::expected<std::string, std::string> access_token(CommandContext& ctx) {
  return google::get_access_token(ctx.state);
}

std::expected<net::HttpResponse, std::string>
upload_file(CommandContext& ctx, std::string url, std::string content_type,
            const std::filesystem::path& file, std::string_view unreadable_prefix,
            std::string_view refusal_prefix, std::uint64_t max_bytes) {
  // The token is fetched first, so a token failure returns before the file is even opened.
  auto token = access_token(ctx);
  if (!token)
    return std::unexpected(token.error());
  // The file is opened once, and what is checked (a regular file, its size) is the open file
  // whose bytes are then streamed from disk into the request body, so a 200 MB bundle never
  // sits in memory.
  auto opened = net::open_regular_file(file);
  if (!opened)
    return std::unexpected(google::texts::join(unreadable_prefix, opened.error().text));
  // A file of exactly max_bytes passes; only a larger one fails, and it fails before any request
  // is built or sent.
  if (opened->size() > max_bytes)
    return std::unexpected(google::texts::join(unreadable_prefix, "the file is larger than ",
                                               net::size_text(max_bytes)));
  const auto request =
      upload_request(std::move(url), *token, std::move(content_type),
                     std::make_shared<const net::RegularFile>(std::move(*opened)));
  // Unlike send_request, the error keeps its kind, so a file that cannot be read is told apart
  // from a transport failure.
  auto response = net::send(request);
  if (!response) {
    spdlog::warn("Play upload {} not sent: {} {}", request.url, response.error().message,
                 response.error().detail);
    // Only file-kind errors get the unreadable prefix; any other send failure returns the client's
    // message alone.
    if (response.error().kind == net::HttpErrorKind::file)
      return std::unexpected(google::texts::join(unreadable_prefix, response.error().message));
    return std::unexpected(response.error().message);
  }
  // A reply that arrived but is not 2xx becomes refusal_prefix joined with the refusal detail of
  // that reply.
  if (!response->success())
    return std::unexpected(google::texts::join(refusal_prefix, net::refusal_detail(*response)));
  return std::move(*response);
}

// Any status counts as an answer here; only a failure to get a reply is an error. Its detail is
// logged, while only its message is returned.
std::expected<net::HttpResponse, std::string> send_request(const net::HttpRequest& request) {
  auto response = net::send(request);
  if (!response) {
    spdlog::warn("Play request {} {} not answered: {}", request.method, request.url,
                 response.error().detail);
    return std::unexpected(response.error().message);
  }
  spdlog::debug("Play request {} {} answered {}", request.method, request.url, response->status);
  return std::move(*response);
}

std::string body_text(const net::HttpResponse& response) {
  // A body that failed to read yields an empty string rather than whatever bytes arrived.
  return response.body_error ? std::string() : net::lossy_utf8(response.body);
}

std::expected<net::HttpResponse, std::string> exchange(const net::HttpRequest& request,
                                                       std::string_view refusal_prefix) {
  // Transport failures pass through unchanged, without the refusal prefix.
  auto response = play::send_request(request);
  if (!response)
    return response;
  if (!response->success())
    return std::unexpected(google::texts::join(refusal_prefix, net::refusal_detail(*response)));
  return response;
}

} // namespace kestrava::play
