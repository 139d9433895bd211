#pragma once
// Pieces shared by the loopback fakes: the request log entry, scripted replies, hashing, a
// temporary folder, and dropping a connection before its reply head.
#include <httplib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrava::fakes {

// One request as the fake received it.
struct LoggedRequest {
  std::string method;
  std::string target; // raw path and query, exactly as sent (percent-encoding kept)
  std::string path;   // raw path without the query
  std::string query;  // raw query without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::uint64_t body_length = 0;
  std::string body_sha256; // lower-case hex of the whole body
  std::string body;        // the first kKeptBodyBytes bytes

  static constexpr std::size_t kKeptBodyBytes = 1 << 20;

  std::optional<std::string> header(std::string_view name) const; // case-insensitive
  bool has_header(std::string_view name) const { return header(name).has_value(); }
};

// A reply the test chooses instead of the fake's own.
struct ScriptedReply {
  int status = 200;
  std::string body;
  std::optional<std::string> content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  // Announce the body but break the connection after `body` (the reply head arrives, the body
  // cannot be read whole).
  bool broken_body = false;
  // Close the connection without any reply head.
  bool drop_connection = false;
};

// The usual scripted replies.
inline ScriptedReply respond(int status, std::string body,
                             std::optional<std::string> content_type = "application/json") {
  ScriptedReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = std::move(content_type);
  return reply;
}
inline ScriptedReply broken_reply(int status, std::string body) {
  ScriptedReply reply = respond(status, std::move(body));
  reply.broken_body = true;
  return reply;
}
inline ScriptedReply dropped_connection() {
  ScriptedReply reply;
  reply.drop_connection = true;
  return reply;
}

// Writes a scripted reply into the response (a drop shuts the connection down at once).
void apply(const ScriptedReply& reply, const httplib::Request& request,
           httplib::Response& response);

// Shuts down the connection `request` arrived on, so the client gets no reply head.
void drop_connection(const httplib::Request& request);

class Sha256 {
public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  std::string hex();

private:
  void* ctx_;
};
std::string sha256_hex(std::string_view bytes);

std::string percent_decode(std::string_view text);
std::vector<std::string> split_path(std::string_view raw_path); // segments, percent-decoded

// Base64url without padding, decoded; nullopt when it is not.
std::optional<std::string> base64url_decode(std::string_view text);

// Reads the form fields of an application/x-www-form-urlencoded body.
std::vector<std::pair<std::string, std::string>> parse_form(std::string_view body);

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(std::string_view name) const { return path_ / std::string(name); }
  std::filesystem::path write(std::string_view name, std::string_view content) const;

private:
  std::filesystem::path path_;
};

// Runs an httplib server on 127.0.0.1 at an ephemeral port in its own thread.
class LoopbackServer {
public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  httplib::Server& server() { return server_; }
  // Starts listening; call once all routes are registered.
  void start();
  void stop();
  int port() const { return port_; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

// Reads the whole request, as a LoggedRequest, streaming the body through the hash.
LoggedRequest record(const httplib::Request& request, const httplib::ContentReader* reader);

} // namespace kestrava::fakes
