// Fetches a remote image in the core and hands it to the page as a data URL.
#include "graphics/image_proxy.h"

#include "connections/base64.h"
#include "main/commands.h"
#include "net/http_client.h"

namespace kestrava::graphics {
namespace {

// Prefixes of proxy_image's error texts, each followed by the client's message or the status and
// its phrase.
constexpr std::string_view kFetchFailed = "Image fetch failed: ";
constexpr std::string_view kFetchReturned = "Image fetch returned ";
constexpr std::string_view kReadFailed = "Read failed: ";
// Used in place of the client's body error when the reply exceeded its size cap.
constexpr std::string_view kTooLarge = "the image is larger than 32 MiB";

struct Reason {
  long status;
  std::string_view phrase;
};

// Searched linearly by reason_phrase; a status missing from the table has no phrase.
constexpr Reason kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

} // namespace

// Returns the first match: 404 gives "Not Found", while 299 gives "<unknown status code>".
std::string_view reason_phrase(long status) {
  for (const auto& reason : kReasons)
    if (reason.status == status)
      return reason.phrase;
  return "<unknown status code>";
}

namespace {

// A token character of a media type (letters, digits and the punctuation HTTP allows in tokens).
bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // OR-ing with 0x20 turns ASCII 'A' to 'Z' into 'a' to 'z' and moves no other byte into that
  // range, so this accepts exactly the ASCII letters.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  // Any other byte fails, including '/', ';', '"', space and every non-ASCII byte.
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  // An empty side fails, so "/png" and "image/" both fall back.
  if (text.empty()) return false;
  for (unsigned char c : text)
    if (!is_token_char(c)) return false;
  return true;
}

// Only spaces and tabs are removed, at both ends.
std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

} // namespace

std::string proxy_mime_type(const std::optional<std::string>& content_type) {
  // The type ends up inside a data URL the page renders, so nothing but "type/subtype" may get
  // there: a value such as "text/html;base64,..." would otherwise choose the URL's content.
  constexpr std::string_view kFallback = "image/png";
  // No header at all gives the fallback.
  if (!content_type) return std::string(kFallback);
  std::string_view value = *content_type;
  // Parameters are dropped: " image/jpeg ; q=1" becomes "image/jpeg", and "text/html;base64,..."
  // becomes "text/html".
  value = trim_blanks(value.substr(0, value.find(';')));
  const auto slash = value.find('/');
  // Exactly one slash is allowed, since '/' is not a token character: "a/b/c" falls back to
  // "image/png".
  if (slash == std::string_view::npos || !is_token(value.substr(0, slash)) ||
      !is_token(value.substr(slash + 1)))
    return std::string(kFallback);
  // Letter case is kept as the server sent it.
  return std::string(value);
}

std::string data_url(std::string_view mime_type, std::string_view bytes) {
  // The raw reply bytes are base64-encoded whole, for example "data:image/png;base64," followed by
  // the encoded image.
  return "data:" + std::string(mime_type) + ";base64," + google::base64_encode(bytes);
}

} // namespace kestrava::graphics

namespace kestrava::commands {

// Checks run in order: transport failure, non-2xx status, then a failed body read; only a fully
// read body becomes the data URL.
CommandResult proxy_image(CommandContext&, const std::string& url) {
  using namespace graphics;
  net::HttpRequest request;
  request.url = url;
  // The reply body is capped at the proxy's image limit; a larger body shows up as a body error.
  request.max_body = net::caps::kProxiedImage;
  request.on_body_start = net::body_only_on_success;
  // The client only speaks http and https, also when following redirects, so a page address
  // can never make the core read a local file or another protocol.
  auto response = net::send(request);
  if (!response)
    return fail(std::string(kFetchFailed) + response.error().message);
  if (!response->success()) {
    // Example: "Image fetch returned 404 Not Found".
    return fail(std::string(kFetchReturned) + std::to_string(response->status) + " " +
                std::string(reason_phrase(response->status)));
  }
  const std::string mime = proxy_mime_type(response->header("content-type"));
  if (response->body_error) {
    return fail(std::string(kReadFailed) +
                (response->body_too_large ? std::string(kTooLarge) : *response->body_error));
  }
  // The success result is the data URL as a JSON string.
  return Json(data_url(mime, response->body));
}

} // namespace kestrava::commands
