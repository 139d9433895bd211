#pragma once
// A loopback HTTP server for tests: listens on an ephemeral 127.0.0.1 port, records every request
// and answers from a script of responses.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrava::fakes {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query exactly as sent
  std::string path;    // decoded path
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(const std::string& name) const;  // case-insensitive
};

struct ScriptedResponse {
  int status = 200;
  std::string body;
  std::string content_type = "text/html; charset=utf-8";
};

class ScriptedHttpServer {
 public:
  ScriptedHttpServer();
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  int port() const { return port_; }
  std::string base_url() const;  // http://127.0.0.1:PORT

  // Responses for the next requests, in order; once used up, the fallback answers.
  void enqueue(ScriptedResponse response);
  void set_fallback(ScriptedResponse response);

  // Asked first for every request, after it is recorded; when it answers nothing, the queue and
  // the fallback answer. Runs on the server's threads, so it must guard its own state.
  using Responder = std::function<std::optional<ScriptedResponse>(const RecordedRequest&)>;
  void set_responder(Responder responder);

  std::vector<RecordedRequest> requests() const;
  std::size_t request_count() const;

 private:
  struct Impl;
  ScriptedResponse respond_to(const RecordedRequest& request);
  void record(RecordedRequest request);

  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<ScriptedResponse> queue_;
  std::size_t next_ = 0;
  ScriptedResponse fallback_;
  Responder responder_;
  std::vector<RecordedRequest> requests_;
};

// A loopback port with nothing listening on it.
int closed_port();

}  // namespace kestrava::fakes
