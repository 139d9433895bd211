#pragma once
// The store's public web host on loopback. Each search query and each details id has its own list
// of answers, used in turn with the last one repeating; a path (an icon, say) can be scripted the
// same way. Anything unscripted falls through to the queue and fallback of ScriptedHttpServer,
// which answer 404 unless a test says otherwise. Every store request is logged with its arrival
// time, so that suites can check the order and the spacing of the app's calls.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fakes/scripted_http_server.h"

namespace kestrava::fakes {

struct StoreRequest {
  std::string target;     // path and query exactly as sent
  std::int64_t at_ms = 0;  // arrival, milliseconds since the Unix epoch
};

class StorePagesFake : public ScriptedHttpServer {
 public:
  StorePagesFake();

  // The value for Endpoints::store_base.
  std::string store_base() const { return base_url(); }
  // Every unscripted request answered with this page (200, text/html).
  void serve_page(std::string html) { set_fallback({200, std::move(html)}); }

  // Answers for GET /store/search?q=QUERY... (the decoded q parameter).
  void set_search(const std::string& query, std::vector<ScriptedResponse> answers);
  // Answers for GET /store/apps/details?id=ID... (the decoded id parameter).
  void set_details(const std::string& id, std::vector<ScriptedResponse> answers);
  // Answers for any other path (query ignored), e.g. an icon the details page names.
  void set_file(const std::string& path, std::vector<ScriptedResponse> answers);

  // The store requests so far, control routes left out.
  std::vector<StoreRequest> log() const;
  // Forgets every script and the log (the fallback answers 404 again).
  void reset();

  // Serves the routes a test driver in another process uses:
  //   POST /_fake/search   {query, answers: [{status, html}]}
  //   POST /_fake/details  {id, answers: [{status, html}]}
  //   POST /_fake/file     {path, answers: [{status, body, base64, contentType}]}
  //   GET  /_fake/requests [{target, atMs}]
  //   POST /_fake/reset
  void enable_control_routes();

 private:
  struct Script {
    std::vector<ScriptedResponse> answers;
    std::size_t next = 0;
  };
  std::optional<ScriptedResponse> answer(const RecordedRequest& request);
  std::optional<ScriptedResponse> control(const RecordedRequest& request);
  static void set_script(std::map<std::string, Script>& scripts, const std::string& key,
                         std::vector<ScriptedResponse> answers);

  mutable std::mutex store_mutex_;
  bool control_routes_ = false;
  std::map<std::string, Script> searches_;
  std::map<std::string, Script> details_;
  std::map<std::string, Script> files_;
  std::vector<StoreRequest> log_;
};

}  // namespace kestrava::fakes
