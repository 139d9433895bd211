// Standalone mode of the Google fake, for end-to-end runs (target kestrava-google-fake). It is
// compiled into the native test binary too, where the guard leaves it empty.
//
//   kestrava-google-fake DIR
//
// Writes DIR/service-account.json (a key the fake trusts, token_uri pointing at it) and
// DIR/endpoints.json (for KESTRAVA_ENDPOINTS), prints one JSON line with the addresses, and serves
// until standard input closes. Control routes for the test driver:
//   GET  /_fake/requests      every request so far (method, target, headers, bodyLength,
//                             bodySha256, body when small)
//   GET  /_fake/bundles       every bundle received (package, editId, versionCode, length, sha256)
//   POST /_fake/script        {method, path, status, body, contentType, times, brokenBody,
//                             dropConnection}: the next matching requests get this reply
//   POST /_fake/app           {package, listing, details}: an app with its en-US listing
//   POST /_fake/forget-app    {package}: opening an edit for it answers 404
//   POST /_fake/reviews       the reply of the reviews list
//   POST /_fake/revoke        issued tokens stop working
//   POST /_fake/reset         forget scripts and the request log
#ifdef KESTRAVA_FAKE_MAIN
#include <fstream>
#include <iostream>
#include <string>

#include "fakes/google_fake.h"

int main(int argc, char** argv) {
  using namespace kestrava::fakes;
  if (argc != 2) {
    std::cerr << "usage: kestrava-google-fake DIR\n";
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  GoogleFake fake;
  fake.enable_control_routes();
  std::ofstream(dir / "service-account.json") << fake.key_file_json();
  std::ofstream(dir / "endpoints.json") << fake.endpoints_json().dump(2);
  FakeJson ready = {{"base", fake.base_url()},
                    {"tokenUri", fake.token_uri()},
                    {"keyFile", (dir / "service-account.json").string()},
                    {"endpointsFile", (dir / "endpoints.json").string()}};
  ready.update(fake.endpoints_json());
  std::cout << ready.dump() << std::endl;
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  return 0;
}
#endif
