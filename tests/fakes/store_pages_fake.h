#pragma once
// The store's public web host on loopback: search and details pages from the test's script.
#include <string>

#include "fakes/scripted_http_server.h"

namespace kestrava::fakes {

class StorePagesFake : public ScriptedHttpServer {
 public:
  // The value for Endpoints::store_base.
  std::string store_base() const { return base_url(); }
  // Every request answered with this page (200, text/html).
  void serve_page(std::string html) { set_fallback({200, std::move(html)}); }
};

}  // namespace kestrava::fakes
