#include "net/http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>

#include "net/local_file.h"

namespace kestrava::net {
namespace {

constexpr std::string_view kStalled = "no byte moved within the stall limit";
constexpr std::string_view kFileCut = "the file became shorter while it was being sent";
constexpr std::string_view kOnlyInterim = "only an interim reply head arrived";

std::atomic<std::int64_t> g_connect_ms{TransferLimits{}.connect.count()};
std::atomic<std::int64_t> g_stall_ms{TransferLimits{}.stall.count()};

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

struct Transfer {
  const HttpRequest* request = nullptr;
  HttpResponse response;
  const RegularFile* upload = nullptr;
  std::uint64_t upload_offset = 0;  // of the next byte of the file to send
  curl_off_t upload_left = 0;  // bytes of the file still to send, as its size was at the start
  std::optional<std::string> upload_problem;  // why the file could not be sent whole
  bool sink_stopped = false;
  // The latest response head: a redirect that curl could not follow (a scheme other than http
  // or https, too many hops, an unreachable target) leaves no final reply.
  long head_status = 0;
  bool head_has_location = false;
  bool body_started = false;
  CURL* handle = nullptr;
  // No-progress watch: the byte counts last seen and when they last moved.
  std::chrono::milliseconds stall_limit{0};
  std::chrono::steady_clock::time_point last_motion = std::chrono::steady_clock::now();
  curl_off_t last_up = 0, last_down = 0;
  bool stalled = false;
  int socket_error = 0;  // why the last socket could not be opened
  std::size_t head_bytes = 0;  // of every header line so far (caps::kReplyHeads)
  std::size_t sunk = 0;        // body bytes handed to the request's sink
  // Which of the client's own caps ended the exchange: "response head larger than 1 MiB".
  std::optional<std::string> cap_hit;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // Trailers come after the body, so neither the body's cap nor curl's limit on a head holds them.
  transfer->head_bytes += line.size();
  if (transfer->head_bytes > caps::kReplyHeads) {
    transfer->cap_hit = "response head " + too_large_text(caps::kReplyHeads);
    return 0;  // aborts the transfer
  }
  if (line.starts_with("HTTP/")) {
    // A new response head (after a redirect or a 100 Continue): start its headers afresh.
    transfer->response.headers.clear();
    transfer->head_has_location = false;
    transfer->head_status = 0;
    if (auto blank = line.find(' '); blank != std::string_view::npos) {
      auto code = line.substr(blank + 1, 3);
      long status = 0;
      for (char c : code) status = (c >= '0' && c <= '9') ? status * 10 + (c - '0') : -1000;
      if (status > 0) transfer->head_status = status;
    }
    return size * count;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
      value.remove_suffix(1);
    auto name = lower(line.substr(0, colon));
    if (name == "location") transfer->head_has_location = true;
    transfer->response.headers.emplace_back(std::move(name), std::string(value));
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (!transfer->body_started) {
    transfer->body_started = true;
    if (transfer->request->on_body_start) {
      long status = 0;
      curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
      if (!transfer->request->on_body_start(status, transfer->response.headers)) {
        transfer->sink_stopped = true;
        return 0;
      }
    }
  }
  const std::size_t cap = transfer->request->max_body;
  if (transfer->request->body_sink) {
    if (transfer->sunk + bytes > cap) {
      transfer->response.body_too_large = true;
      return 0;  // aborts the transfer
    }
    transfer->sunk += bytes;
    if (!transfer->request->body_sink(std::string_view(data, bytes))) {
      transfer->sink_stopped = true;
      return 0;
    }
    return bytes;
  }
  std::string& body = transfer->response.body;
  if (body.size() + bytes > cap) {
    transfer->response.body_too_large = true;
    return 0;  // aborts the transfer
  }
  if (body.size() + bytes > body.capacity()) {
    // Room for the announced length when there is one, else twice what is held; never more than
    // the cap, so a body at its cap holds at most the cap (appending alone could leave twice
    // that allocated, and the copy on growth three times).
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    std::size_t room = std::max(body.size() + bytes, 2 * body.capacity());
    if (announced > 0 && static_cast<std::uint64_t>(announced) >= body.size() + bytes)
      room = std::max(body.size() + bytes, static_cast<std::size_t>(std::min<std::uint64_t>(
                                               static_cast<std::uint64_t>(announced), cap)));
    body.reserve(std::min(room, cap));
  }
  body.append(data, bytes);
  return bytes;
}

std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  // The announced length is what the file had when the upload began: never more than that.
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<curl_off_t>(transfer->upload_left, size * count));
  if (wanted == 0) return 0;
  auto got = transfer->upload->read_at(transfer->upload_offset, buffer, wanted);
  if (!got || *got == 0) {
    // An end of file before the announced length: the file was cut while it was being sent,
    // and the server would wait for the missing bytes until the stall limit.
    transfer->upload_problem = got ? std::string(kFileCut) : std::system_category().message(got.error());
    return CURL_READFUNC_ABORT;
  }
  transfer->upload_offset += *got;
  transfer->upload_left -= static_cast<curl_off_t>(*got);
  return *got;
}

int on_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t up_now) {
  auto* transfer = static_cast<Transfer*>(user);
  // curl calls this at least about once a second, also when nothing moves.
  const auto clock = std::chrono::steady_clock::now();
  curl_off_t pretransfer = 0;
  curl_easy_getinfo(transfer->handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  if (pretransfer == 0 || now != transfer->last_down || up_now != transfer->last_up) {
    // Still connecting (the connect limit's business), or bytes moved.
    transfer->last_motion = clock;
    transfer->last_down = now;
    transfer->last_up = up_now;
  } else if (clock - transfer->last_motion >= transfer->stall_limit) {
    transfer->stalled = true;
    return 1;
  }
  // curl reads the body of a redirect it follows and drops it, so neither the body's cap nor the
  // no-progress watch ends an endless one; the count starts afresh with each response.
  if (transfer->request->follow_redirects && transfer->head_has_location &&
      transfer->head_status >= 300 && transfer->head_status <= 399 &&
      static_cast<std::uint64_t>(now) > caps::kRedirectBody) {
    transfer->cap_hit = "the body of a redirect is " + too_large_text(caps::kRedirectBody);
    return 1;
  }
  if (transfer->request->on_progress)
    transfer->request->on_progress(static_cast<std::uint64_t>(now), static_cast<std::uint64_t>(total));
  if (transfer->request->keep_going && !transfer->request->keep_going()) return 1;
  return 0;
}

// Opens the sockets as curl would, keeping the system's reason when it cannot.
curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* transfer = static_cast<Transfer*>(user);
  const curl_socket_t fd = ::socket(address->family, address->socktype, address->protocol);
  transfer->socket_error = fd == CURL_SOCKET_BAD ? errno : 0;
  return fd;
}

bool out_of_descriptors(long error) { return error == EMFILE || error == ENFILE; }

// A name lookup needs several descriptors at once and reports their lack only as a failed
// lookup: whether the process is that close to running out.
bool few_descriptors_left() {
  constexpr int kLookupNeeds = 8;
  int fds[kLookupNeeds];
  int opened = 0;
  bool out = false;
  // Pipes, two descriptors each: they name no file, so nothing on the disk is opened to count.
  for (; opened < kLookupNeeds; opened += 2) {
    if (::pipe2(fds + opened, O_CLOEXEC) != 0) {
      out = out_of_descriptors(errno);
      break;
    }
  }
  for (int i = 0; i < opened; ++i) ::close(fds[i]);
  return out;
}

bool is_content_length(const std::string& name) { return lower(name) == "content-length"; }

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  auto wanted = lower(name);
  for (const auto& [key, value] : headers)
    if (key == wanted) return value;
  return std::nullopt;
}

std::string send_error_text(std::string_view url) {
  return "error sending request for url (" + std::string(url) + ")";
}

void set_transfer_limits(TransferLimits limits) {
  g_connect_ms.store(std::max<std::int64_t>(1, limits.connect.count()));
  g_stall_ms.store(std::max<std::int64_t>(1, limits.stall.count()));
}

TransferLimits transfer_limits() {
  return {std::chrono::milliseconds(g_connect_ms.load()), std::chrono::milliseconds(g_stall_ms.load())};
}

std::string invalid_header_text(std::string_view name) {
  return "Invalid header value for " + std::string(name) + ": contains a line break or NUL";
}

std::optional<std::string> check_header(std::string_view name, std::string_view value) {
  auto breaks = [](std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
  };
  auto controls = [](std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
  };
  if (breaks(name)) return std::string("Invalid header name: contains a line break or NUL");
  if (breaks(value)) return invalid_header_text(name);
  if (controls(name)) return std::string("Invalid header name: contains a control character");
  if (controls(value))
    return "Invalid header value for " + std::string(name) + ": contains a control character";
  return std::nullopt;
}

HttpResult send(const HttpRequest& request) {
  global_init();

  for (const auto& [name, value] : request.headers) {
    if (auto refused = check_header(name, value))
      return std::unexpected(HttpError{HttpErrorKind::header, std::move(*refused), ""});
  }

  // Reject what cannot be a URL before any I/O.
  if (request.url.find('\0') != std::string::npos)
    return std::unexpected(HttpError{HttpErrorKind::builder, std::string(kBuilderError),
                                     std::string(kNulInAddress)});
  if (address_has_control_character(request.url))
    return std::unexpected(HttpError{HttpErrorKind::address, std::string(kControlInAddress),
                                     std::string(kControlInAddress)});
  {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK) {
      return std::unexpected(HttpError{HttpErrorKind::builder, std::string(kBuilderError),
                                       "unparsable url"});
    }
    char* scheme = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK) {
      std::string s = lower(scheme);
      curl_free(scheme);
      if (s != "http" && s != "https")
        return std::unexpected(HttpError{HttpErrorKind::builder, std::string(kBuilderError),
                                         "unsupported scheme"});
    }
  }

  Transfer transfer;
  transfer.request = &request;
  transfer.response.max_body = request.max_body;

  curl_off_t upload_size = 0;
  if (request.body_file) {
    upload_size = static_cast<curl_off_t>(request.body_file->size());
    transfer.upload = request.body_file.get();
    transfer.upload_left = upload_size;
  }

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(HttpError{HttpErrorKind::builder, std::string(kBuilderError), "curl_easy_init"});
  CURL* h = curl.get();
  transfer.handle = h;

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // gzip, deflate, br as the server offers
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  const TransferLimits limits = transfer_limits();
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  transfer.stall_limit = limits.stall;
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
  curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, &transfer);

  const std::string method = request.method;
  const bool has_payload = request.body.has_value() || request.body_file != nullptr;
  if (method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (!has_payload && method != "POST" && method != "PUT" && method != "PATCH") {
    // DELETE and the like without a body: no body slot, so no Content-Length either.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else {
    // POST machinery for every method with a body slot; the verb is set explicitly.
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    if (request.body_file) {
      curl_easy_setopt(h, CURLOPT_READFUNCTION, on_read);
      curl_easy_setopt(h, CURLOPT_READDATA, &transfer);
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, upload_size);
    } else {
      // curl keeps only the pointer until the transfer ends, so the bytes must outlive this
      // block: the request's own body, or a static empty one (never a temporary).
      static const std::string kNoBody;
      const std::string& body = request.body ? *request.body : kNoBody;
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    }
    if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  curl_slist* header_list = nullptr;
  bool has_content_type = false;
  for (const auto& [name, value] : request.headers) {
    if (is_content_length(name)) continue;  // curl writes the exact length itself
    if (lower(name) == "content-type") has_content_type = true;
    header_list = curl_slist_append(header_list, (name + ": " + value).c_str());
  }
  header_list = curl_slist_append(header_list, "Expect:");
  if (!has_content_type && (has_payload || method == "POST" || method == "PUT" || method == "PATCH")) {
    // Without this, curl would label a body-less POST as a form.
    header_list = curl_slist_append(header_list, "Content-Type:");
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(header_list,
                                                                      curl_slist_free_all);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

  CURLcode code = curl_easy_perform(h);

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  char* effective = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective);
  if (effective != nullptr) transfer.response.effective_url = effective;

  if (transfer.upload_problem) {
    // The file changed or vanished while it was being sent: say so, or what the system said.
    return std::unexpected(HttpError{HttpErrorKind::file, std::move(*transfer.upload_problem), ""});
  }
  const bool redirect_not_followed = request.follow_redirects && transfer.head_has_location &&
                                     transfer.head_status >= 300 && transfer.head_status <= 399;
  // A 1xx head ("100 Continue") only announces the reply; when nothing follows it, no reply
  // arrived at all.
  const bool only_interim = status >= 100 && status <= 199;
  if ((code != CURLE_OK && (status == 0 || redirect_not_followed)) || only_interim) {
    // Without descriptors nothing can be sent at all; curl names that a failed connection or
    // lookup, which would send the user looking for a network fault.
    long os_error = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_error);
    const bool lookup_failed = code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_OUT_OF_MEMORY;
    if (status == 0 && (out_of_descriptors(transfer.socket_error) || out_of_descriptors(os_error) ||
                        (lookup_failed && few_descriptors_left())))
      return std::unexpected(HttpError{HttpErrorKind::send,
                                       send_error_text(request.url) + ": " + std::string(kTooManyOpenFiles),
                                       std::string(kTooManyOpenFiles)});
    return std::unexpected(HttpError{HttpErrorKind::send, send_error_text(request.url),
                                     transfer.cap_hit   ? *transfer.cap_hit
                                     : transfer.stalled ? std::string(kStalled)
                                     : code == CURLE_OK ? std::string(kOnlyInterim)
                                                        : std::string(curl_easy_strerror(code))});
  }
  transfer.response.status = status;
  if (code != CURLE_OK && !transfer.sink_stopped) {
    transfer.response.body_error = transfer.response.body_too_large ? std::string("response body too large")
                                   : transfer.cap_hit               ? *transfer.cap_hit
                                   : transfer.stalled               ? std::string(kStalled)
                                                                    : std::string(curl_easy_strerror(code));
  }
  return std::move(transfer.response);
}

namespace {

// The length of the well-formed UTF-8 sequence that starts at `i`, or 0 when there is none; then
// `stop` is where the maximal invalid prefix ends.
std::size_t utf8_sequence(std::string_view bytes, std::size_t i, std::size_t& stop) {
  const std::size_t n = bytes.size();
  const unsigned char c = static_cast<unsigned char>(bytes[i]);
  if (c < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c == 0xE0) { len = 3; lo = 0xA0; }
  else if (c >= 0xE1 && c <= 0xEC) len = 3;
  else if (c == 0xED) { len = 3; hi = 0x9F; }
  else if (c >= 0xEE && c <= 0xEF) len = 3;
  else if (c == 0xF0) { len = 4; lo = 0x90; }
  else if (c >= 0xF1 && c <= 0xF3) len = 4;
  else if (c == 0xF4) { len = 4; hi = 0x8F; }
  stop = i + 1;
  if (len == 0) return 0;
  std::size_t j = i + 1;
  for (std::size_t k = 1; k < len; ++k, ++j) {
    if (j >= n) break;
    unsigned char b = static_cast<unsigned char>(bytes[j]);
    unsigned char min = (k == 1) ? lo : 0x80, max = (k == 1) ? hi : 0xBF;
    if (b < min || b > max) break;
  }
  if (j == i + len) return len;
  stop = std::max(j, i + 1);
  return 0;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Decode one sequence; on failure emit one replacement for the maximal invalid prefix.
    std::size_t stop = i;
    if (const std::size_t len = utf8_sequence(bytes, i, stop)) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += kReplacement;
      i = stop;
    }
  }
  return out;
}

std::string too_large_text(std::size_t cap) { return "larger than " + size_text(cap); }

std::string unread_body_text(const HttpResponse& response) {
  if (response.body_too_large)
    return std::string(kDecodeError) + ": the reply is " + too_large_text(response.max_body);
  return std::string(kDecodeError);
}

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

bool address_has_control_character(std::string_view url) {
  if (has_control_character(url)) return true;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t at = url.find('%'); at != std::string_view::npos && at + 2 < url.size();
       at = url.find('%', at + 1)) {
    const int high = hex(url[at + 1]), low = hex(url[at + 2]);
    if (high < 0 || low < 0) continue;
    const int byte = high * 16 + low;
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

std::string refusal_detail(const HttpResponse& response) {
  const std::string status = "HTTP " + std::to_string(response.status);
  if (response.body_too_large) return status + " with a body " + too_large_text(response.max_body);
  if (response.body_error) return status + " with a body that could not be read";
  if (response.body.empty()) return status + " with an empty body";
  return lossy_utf8(response.body);
}

bool is_utf8(std::string_view bytes) {
  std::size_t stop = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t len = utf8_sequence(bytes, i, stop);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

namespace {
// ASCII only: the locale must not decide what a URL carries unencoded.
bool ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void append_escaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0xF]);
}

std::string percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}
}  // namespace

std::string encode_path_segment(std::string_view segment) {
  // "." and ".." would be removed as dot segments and move the request up the path.
  if (segment == ".") return "%2E";
  if (segment == "..") return "%2E%2E";
  return percent_encode(segment);
}

std::string encode_form_component(std::string_view component) {
  std::string out;
  out.reserve(component.size());
  for (unsigned char c : component) {
    if (ascii_alnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out.push_back(static_cast<char>(c));
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      append_escaped(out, c);
    }
  }
  return out;
}
std::string encode_query_component(std::string_view component) { return percent_encode(component); }

}  // namespace kestrava::net
