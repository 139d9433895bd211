#pragma once
// The one HTTP client layer of the core, on libcurl. Every command makes its own client (a fresh
// handle per request, no connection reuse) and trusts the system's roots. There is no overall
// time-out (a large upload may take long), but an exchange that cannot connect, or that moves
// no byte for a long while, is given up (TransferLimits).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrava::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

class RegularFile;  // net/local_file.h

// What each kind of reply may hold in memory, near the size a real reply of that kind has (a
// reply is read whole before it is parsed, and parsing small values costs many times their
// bytes). A reply past its cap is not read further and is answered as "larger than" the cap.
namespace caps {
inline constexpr std::size_t kKiB = 1024u;
inline constexpr std::size_t kMiB = 1024u * kKiB;
// Public store pages: a real search or details page runs to a few megabytes of markup.
inline constexpr std::size_t kStorePage = 64u * kMiB;
// A Play record (an edit, a listing with its 4,000-character description, app details, a bundle
// upload's reply) and Google's refusals: a few kilobytes.
inline constexpr std::size_t kPlayRecord = 256u * kKiB;
// A track with a release per status, release notes in every language included.
inline constexpr std::size_t kPlayTrack = 2u * kMiB;
// The store images of one type: at most a few dozen entries of an id, an address and two hashes.
inline constexpr std::size_t kImageList = 256u * kKiB;
// At most 100 reviews, each with its comments and device details.
inline constexpr std::size_t kReviews = 1u * kMiB;
// An OAuth token reply: a token of a few kilobytes at most, its lifetime and its type.
inline constexpr std::size_t kToken = 64u * kKiB;
// A Notion page object with its properties, or Notion's refusal.
inline constexpr std::size_t kNotion = 256u * kKiB;
// A remote store image shown through the image proxy: Google takes none above 8 MB.
inline constexpr std::size_t kProxiedImage = 32u * kMiB;
// Whatever the request's own cap, and however the body is taken (held or handed to a sink):
// every header line of one exchange together, the heads of redirects and interim replies and the
// trailers after a chunked body included. A real head is a few kilobytes (curl refuses a single
// head above 300 KiB, but counts no trailers, of which a server may send without end).
inline constexpr std::size_t kReplyHeads = 1u * kMiB;
// The body of a redirect that is followed: read and dropped, a line or two of markup.
inline constexpr std::size_t kRedirectBody = 64u * kKiB;
}  // namespace caps

// Cap of a request that names none: the smallest a reply of any kind has, so a request that
// forgets its own cap cannot read a large body.
inline constexpr std::size_t kDefaultMaxBody = caps::kPlayRecord;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  Headers headers;  // sent as given, in order; a Content-Length here is computed by the client
  // The body: either these bytes, or the file streamed from disk (never held whole in memory).
  std::optional<std::string> body;
  // The file is opened (and checked) by the caller, so what is sent is what was checked.
  std::shared_ptr<const RegularFile> body_file;
  // Bytes of the body, held or handed to `body_sink`; past it the transfer stops.
  std::size_t max_body = kDefaultMaxBody;
  bool follow_redirects = true;  // at most 10, http and https only
  // When set, body bytes go here as they arrive instead of into HttpResponse::body, up to
  // `max_body` of them as for a held body. Returning false stops the transfer.
  std::function<bool(std::string_view chunk)> body_sink;
  // Called as bytes arrive: (received, total or 0 when unknown).
  std::function<void(std::uint64_t, std::uint64_t)> on_progress;
  // Asked about once a second while the transfer runs, also when no bytes arrive; returning
  // false abandons it (the result is then a send error or a body error).
  std::function<bool()> keep_going;
  // Called once, before the first body byte is delivered, with the final response's status and
  // headers (not called for an empty body). Returning false stops the transfer; the response
  // head is still returned.
  std::function<bool(long status, const Headers& headers)> on_body_start;
};

// An `on_body_start` for callers that answer a refusal from its status alone: the body of a
// reply outside 200-299 is never read, so a huge or endless one cannot hold the answer up.
inline bool body_only_on_success(long status, const Headers&) {
  return status >= 200 && status <= 299;
}

struct HttpResponse {
  long status = 0;
  Headers headers;  // names in lower case, in arrival order (of the final response)
  std::string body;
  std::string effective_url;
  // Set when the head arrived but the body could not be read whole (connection broken, cap hit).
  std::optional<std::string> body_error;
  bool body_too_large = false;
  std::size_t max_body = 0;  // the cap the body was read under (HttpRequest::max_body)

  bool success() const { return status >= 200 && status <= 299; }
  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

enum class HttpErrorKind {
  builder,  // the URL cannot be parsed: "builder error"
  send,     // no reply head: "error sending request for url (URL)"
  file,     // the body file cannot be read
  header,   // a header name or value would break the request apart (see check_header)
  address,  // the address carries a control character (kControlInAddress)
};

struct HttpError {
  HttpErrorKind kind;
  std::string message;  // the client's text, ready to show
  std::string detail;   // the underlying cause, for logs
};

using HttpResult = std::expected<HttpResponse, HttpError>;

// The client's texts.
inline constexpr std::string_view kDecodeError = "error decoding response body";
inline constexpr std::string_view kBuilderError = "builder error";
// The system's calls end a text at its first NUL, so an address holding one would fetch another.
inline constexpr std::string_view kNulInAddress = "an address may not contain a NUL character";
std::string send_error_text(std::string_view url);
// The send error when the process has run out of descriptors (its own limit, or the system's),
// so no socket could be opened: "error sending request for url (URL): too many files are open".
inline constexpr std::string_view kTooManyOpenFiles = "too many files are open";

// When an exchange is given up: no connection (name lookup, TCP and TLS set-up) within
// `connect`, or no byte sent or received for `stall` once connected. Either ends as a send
// error when no reply head has arrived, else as a body error.
struct TransferLimits {
  std::chrono::milliseconds connect{30'000};
  std::chrono::milliseconds stall{60'000};
};
// Process-wide; set once at start (test builds shorten them through the endpoints file).
void set_transfer_limits(TransferLimits limits);
TransferLimits transfer_limits();

// A header line is "name: value" on a line of its own: a CR or LF would end it early and let the
// rest become headers or a second request, a NUL would silently cut the value, and no other
// control character (tab, 0x01-0x1f, DEL) belongs in a name or value the core sends. The refusal
// text names the header, never its value (it may be a secret).
std::optional<std::string> check_header(std::string_view name, std::string_view value);
// "Invalid header value for NAME: contains a line break or NUL"
std::string invalid_header_text(std::string_view name);

// Sends one request and waits for the whole reply. Headers are checked before any I/O.
HttpResult send(const HttpRequest& request);

// "larger than 2 MiB": how a reply past its cap is named, by every caller.
std::string too_large_text(std::size_t cap);
// "error decoding response body: the reply is larger than 256 KiB" for a 2xx reply past its cap,
// the plain decoding text for one broken off.
std::string unread_body_text(const HttpResponse& response);

// An address carries no control character, raw or percent-encoded ("%0D%0A", "%07"): a value
// holding one is no package name, id, language, track, page id or search term, and once decoded
// on the far side it could split a line. Every request is checked before any I/O.
inline constexpr std::string_view kControlInAddress =
    "an address segment may not contain a control character";
bool has_control_character(std::string_view text);
bool address_has_control_character(std::string_view url);

// Text of a body, with byte sequences that are not UTF-8 replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// What a refusal names after its prefix: the reply's body as text, or, when there is none to
// show, its status ("HTTP 302 with an empty body", "HTTP 500 with a body that could not be
// read", "HTTP 500 with a body larger than 256 KiB"), so that a refusal never ends in nothing.
std::string refusal_detail(const HttpResponse& response);
// True when the bytes are UTF-8 text throughout, so that lossy_utf8 would give them back as they are.
bool is_utf8(std::string_view bytes);

// Percent-encodes one URL path segment (everything but unreserved characters, and the dots of a
// "." or ".." segment), so a value from the page can never add or climb a path, query or fragment.
std::string encode_path_segment(std::string_view segment);
// Percent-encodes a query component (space as %20).
std::string encode_query_component(std::string_view component);
// Encodes one name or value of an application/x-www-form-urlencoded body (space as "+").
std::string encode_form_component(std::string_view component);

}  // namespace kestrava::net
