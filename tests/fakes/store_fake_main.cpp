// Standalone mode of the store host, for end-to-end runs (target kestrava-store-fake). It is
// compiled into the native test binary too, where the guard leaves it empty.
//
//   kestrava-store-fake
//
// Prints one JSON line {"base": "http://127.0.0.1:PORT"} and serves until standard input closes.
// The control routes (scripting searches, details pages and files, the request log, reset) are
// listed in store_pages_fake.h.
#ifdef KESTRAVA_FAKE_MAIN
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/store_pages_fake.h"

int main(int argc, char**) {
  if (argc != 1) {
    std::cerr << "usage: kestrava-store-fake\n";
    return 2;
  }
  kestrava::fakes::StorePagesFake fake;
  fake.enable_control_routes();
  std::cout << nlohmann::json{{"base", fake.base_url()}}.dump() << std::endl;
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  return 0;
}
#endif
