#pragma once
// A loopback update server for tests: serves a manifest at /latest.json and files under
// /download/, each with the status and bytes the test sets.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace kestrava::fakes {

class FakeUpdateServer {
 public:
  FakeUpdateServer();
  ~FakeUpdateServer();

  std::string base_url() const;                      // http://127.0.0.1:PORT
  std::string manifest_url() const { return base_url() + "/latest.json"; }
  std::string file_url(const std::string& name) const { return base_url() + "/download/" + name; }

  void set_manifest(std::string body, int status = 200);
  void set_file(const std::string& name, std::string bytes, int status = 200);
  int requests(const std::string& path) const;

 private:
  struct Reply {
    int status;
    std::string body;
  };
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  Reply manifest_{404, "Not Found"};
  std::map<std::string, Reply> files_;
  std::map<std::string, int> hits_;
};

// The manifest text of one release for one platform.
std::string manifest_json(const std::string& version, const std::string& platform,
                          const std::string& url, const std::string& signature_base64,
                          const std::string& notes = "Fixes", const std::string& date = "2024-06-01T12:00:00Z");

}  // namespace kestrava::fakes
