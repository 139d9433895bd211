#pragma once
// The Notion API on loopback: statuses and bodies from the test's script, requests recorded.
#include <string>

#include "fakes/scripted_http_server.h"

namespace kestrava::fakes {

class NotionFake : public ScriptedHttpServer {
 public:
  NotionFake() { set_fallback({200, "{}", "application/json"}); }
  // The value for Endpoints::notion_base.
  std::string notion_base() const { return base_url() + "/v1"; }
  void answer_json(int status, std::string body) {
    enqueue({status, std::move(body), "application/json"});
  }
};

}  // namespace kestrava::fakes
