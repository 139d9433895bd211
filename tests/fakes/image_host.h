#pragma once
// A loopback host of images for the image proxy: each path answers what the test chose (status,
// bytes, content-type headers or none, a redirect, a broken body); unknown paths answer 404.
// It writes its replies byte by byte itself, since an HTTP library labels every reply with a
// content type and the proxy must also meet replies without one.
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_support.h"

namespace kestrava::fakes {

struct HostedImage {
  int status = 200;
  std::string body;
  std::vector<std::string> content_types; // each sent as its own header; none when empty
  std::optional<std::string> redirect_to; // sent as Location (status 302 unless set otherwise)
  bool broken_body = false;               // announce more bytes than are sent, then close
};

class ImageHost {
public:
  ImageHost();
  ~ImageHost();
  ImageHost(const ImageHost&) = delete;
  ImageHost& operator=(const ImageHost&) = delete;

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void serve(const std::string& path, HostedImage image);
  // This path answers `status` with a large announced body of which only a few bytes are sent;
  // the connection then stays open until the client closes it or the host stops.
  void serve_endless(const std::string& path, int status);
  // Raw request heads, in arrival order.
  std::vector<std::string> request_heads() const;

private:
  void run();
  void answer(int client);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, HostedImage> images_;
  std::map<std::string, int> endless_;
  std::vector<std::string> heads_;
};

// Bytes of a small valid PNG (1x1, opaque).
std::string tiny_png();

} // namespace kestrava::fakes
