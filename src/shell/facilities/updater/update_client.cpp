/*
 * Fetches the update manifest into memory and streams the update to a file through net::send,
 * turning each failure into a sentence naming the step, "Update check" or "Download". Cancellation
 * is checked before transport errors and HTTP status, so closing the application reads as
 * cancelled, not as the network error it provokes. download reports started, progress and finished
 * events through the caller's callback, gathering progress into steps.
 */
#include "shell/facilities/updater/update_client.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "net/http_client.h"
#include "net/local_file.h"

namespace kestrava::shell::updater {
namespace {

// Only these statuses get a phrase; any other prints just its number, e.g. "HTTP 418".
std::string reason(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

std::string status_text(std::string_view what, long status) {
  auto phrase = reason(status);
  return std::string(what) + " failed: the update server answered HTTP " + std::to_string(status) +
         (phrase.empty() ? "" : " " + phrase);
}

std::string transport_text(std::string_view what, const net::HttpError& error) {
  if (error.kind == net::HttpErrorKind::builder)
    return std::string(what) + " failed: the update address is invalid (" + error.message + ")";
  // "imeout" matches both "Timeout" and "timeout" in the detail text.
  const bool timeout = error.detail.find("imeout") != std::string::npos ||
                       error.detail.find("timed out") != std::string::npos;
  return std::string(what) + " failed: network error, " +
         (timeout ? "the update server timed out" : "cannot reach the update server") + " (" +
         error.detail + ")";
}

// Only a header named exactly "content-length" counts; a value that is not all digits is skipped
// for the next such header, and none gives no length.
std::optional<std::uint64_t> content_length(const net::Headers& headers) {
  for (const auto& [name, value] : headers) {
    if (name != "content-length") continue;
    std::uint64_t n = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (error == std::errc() && end == value.data() + value.size()) return n;
  }
  return std::nullopt;
}

}  // namespace

constexpr const char* kClosing = " failed: cancelled because the application is closing";

std::expected<std::string, std::string> fetch_manifest(const std::string& url,
                                                       const std::atomic<bool>* cancel) {
  net::HttpRequest request;
  // keep_going turns false once cancel is set, which is how a pending request is abandoned.
  if (cancel != nullptr) request.keep_going = [cancel] { return !cancel->load(); };
  request.url = url;
  request.headers = {{"Accept", "application/json"}};
  request.max_body = kMaxManifest;
  auto reply = net::send(request);
  if (cancel != nullptr && cancel->load()) return std::unexpected(std::string("Update check") + kClosing);
  if (!reply) return std::unexpected(transport_text("Update check", reply.error()));
  if (!reply->success()) return std::unexpected(status_text("Update check", reply->status));
  if (reply->body_too_large)
    return std::unexpected(std::string("Update check failed: the update manifest is larger than 1 MiB"));
  if (reply->body_error)
    return std::unexpected("Update check failed: network error, the reply broke off (" + *reply->body_error + ")");
  return std::move(reply->body);
}

std::expected<void, std::string> download(const std::string& url, const std::filesystem::path& file,
                                          const std::function<void(const DownloadEvent&)>& on_event,
                                          const std::atomic<bool>& cancel,
                                          std::uint64_t progress_step) {
  // Opened for writing with truncation, so a leftover file of the same name starts empty.
  auto opened = net::open_regular_file(file, net::OpenRequest{.read = false, .write = true, .truncate = true,
                                                              .create = true, .links = net::Links::refuse,
                                                              .mode = 0600});
  if (!opened)
    return std::unexpected("Download failed: cannot create " + file.string() + ": " + opened.error().text);
  net::RegularFile& out = *opened;
  bool started = false;
  std::uint64_t pending = 0;
  std::optional<std::string> local_error;
  // Sends started at most once: from on_body_start when a 2xx reply begins, or after a successful
  // transfer if that never happened.
  auto start = [&](std::optional<std::uint64_t> length) {
    if (started) return;
    started = true;
    on_event({DownloadEvent::Kind::started, length, 0});
  };

  net::HttpRequest request;
  request.url = url;
  request.headers = {{"Accept", "application/octet-stream"}};
  // Counted by the client as the bytes arrive, decoded: a compressed reply of a megabyte may
  // stand for a gigabyte.
  request.max_body = kMaxDownload;
  request.keep_going = [&cancel] { return !cancel.load(); };
  request.on_body_start = [&](long status, const net::Headers& headers) {
    // A non-2xx status declines the body and sends no started event; the status itself is reported
    // after send returns.
    if (status < 200 || status > 299) return false;
    start(content_length(headers));
    return true;
  };
  // pending counts bytes since the last progress event: with the default 256 KiB step and 100 KiB
  // chunks, one 300 KiB event follows the third chunk.
  request.body_sink = [&](std::string_view chunk) {
    if (cancel.load()) {
      local_error = std::string("Download") + kClosing;
      return false;
    }
    if (auto written = out.write_all(chunk); !written) {
      local_error = std::string("Download failed: cannot write the update: ") + std::strerror(written.error());
      return false;
    }
    pending += chunk.size();
    if (pending >= progress_step) {
      on_event({DownloadEvent::Kind::progress, std::nullopt, pending});
      pending = 0;
    }
    return true;
  };

  auto reply = net::send(request);
  // Synced and closed before any result is judged, so the file is closed on every path; a sink
  // error is reported ahead of the transport failure it causes.
  auto synced = out.sync();
  auto closed = out.close();
  if (local_error) return std::unexpected(*local_error);
  if (cancel.load()) return std::unexpected(std::string("Download") + kClosing);
  if (!reply) return std::unexpected(transport_text("Download", reply.error()));
  if (!reply->success()) return std::unexpected(status_text("Download", reply->status));
  if (reply->body_too_large) return std::unexpected(std::string("Download failed: the update is larger than 1 GiB"));
  if (reply->body_error)
    return std::unexpected("Download failed: network error, the download broke off (" + *reply->body_error + ")");
  if (!synced || !closed)
    return std::unexpected(std::string("Download failed: cannot write the update: ") +
                           std::strerror(!synced ? synced.error() : closed.error()));
  // A transfer that succeeded without a body start still gets its started event here, with the
  // length from the reply headers.
  start(content_length(reply->headers));
  // The bytes left under one step go out before finished, so progress events sum to the bytes
  // written.
  if (pending > 0) on_event({DownloadEvent::Kind::progress, std::nullopt, pending});
  on_event({DownloadEvent::Kind::finished, std::nullopt, 0});
  return {};
}

}  // namespace kestrava::shell::updater
