/*
 * Answers HTTP requests on a loopback port with replies the test registered per path. One thread
 * polls the listener every 20 ms so it notices `stopping_`, accepts a single client, reads its
 * request head, writes a reply and closes it; clients are served strictly one at a time. `serve`
 * and `serve_endless` fill maps under `mutex_`, and each received head is appended to `heads_` for
 * `request_heads`.
 */
#include "fakes/image_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace kestrava::fakes {
namespace {

// Stops on the first failed or zero-length send, leaving the client with a short reply.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0)
      return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

} // namespace

ImageHost::ImageHost() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    throw std::runtime_error("image host cannot listen");
  port_ = ntohs(address.sin_port);
  // The thread starts only after `port_` is set, so `url` is usable as soon as the constructor
  // returns.
  thread_ = std::thread([this] { run(); });
}

ImageHost::~ImageHost() {
  // `run` checks this flag between 20 ms polls, and an endless reply checks it while waiting, so
  // `join` returns within about one poll interval.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

void ImageHost::serve(const std::string& path, HostedImage image) {
  std::lock_guard lock(mutex_);
  // Registering a path again replaces its earlier reply; a path registered with `serve_endless` as
  // well gets the endless reply.
  images_[path] = std::move(image);
}

void ImageHost::serve_endless(const std::string& path, int status) {
  std::lock_guard lock(mutex_);
  endless_[path] = status;
}

std::vector<std::string> ImageHost::request_heads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

void ImageHost::run() {
  while (!stopping_) {
    pollfd ready{listener_, POLLIN, 0};
    if (::poll(&ready, 1, 20) <= 0)
      continue;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
      continue;
    answer(client);
    ::close(client);
  }
}

void ImageHost::answer(int client) {
  std::string head;
  char buffer[4096];
  // Reads until the blank line or 64 KiB; if no bytes arrive for 2 s, or the peer closes, it
  // returns without replying and `run` closes the socket.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 64 * 1024) {
    pollfd ready{client, POLLIN, 0};
    if (::poll(&ready, 1, 2000) <= 0)
      return;
    ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
    if (got <= 0)
      return;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  const auto first_blank = head.find(' ');
  const auto second_blank = head.find(' ', first_blank + 1);
  // For a request line `GET /a.png?x=1 HTTP/1.1` the target is `/a.png?x=1`; the lookup uses
  // `/a.png`, while the logged head keeps the query.
  const std::string target = head.substr(first_blank + 1, second_blank - first_blank - 1);
  std::optional<HostedImage> image;
  std::optional<int> endless;
  {
    std::lock_guard lock(mutex_);
    heads_.push_back(head.substr(0, head.find("\r\n\r\n")));
    const std::string path = target.substr(0, target.find('?'));
    if (auto it = images_.find(path); it != images_.end())
      image = it->second;
    if (auto it = endless_.find(path); it != endless_.end())
      endless = it->second;
  }
  // Lookups copy the entry under the lock and write outside it, so a slow client does not block
  // `serve` calls from the test.
  if (endless) {
    write_all(client, "HTTP/1.1 " + std::to_string(*endless) +
                          " Status\r\nContent-Type: text/html\r\nContent-Length: 1000000000\r\n"
                          "Connection: close\r\n\r\n<html>");
    // Announces 1000000000 bytes but sends only `<html>`, then waits for the client to close; any
    // bytes the client sends are read and dropped.
    while (!stopping_) {
      pollfd ready{client, POLLIN, 0};
      if (::poll(&ready, 1, 20) > 0 && ::recv(client, buffer, sizeof buffer, 0) <= 0)
        return;
    }
    return;
  }
  if (!image)
    image = HostedImage{404, "no such image", {"text/plain"}, std::nullopt, false};
  // A redirect on the default status becomes 302; any other status set with `redirect_to` is sent
  // as given.
  const int status = image->redirect_to && image->status == 200 ? 302 : image->status;
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
  if (image->redirect_to)
    reply += "Location: " + *image->redirect_to + "\r\n";
  for (const auto& type : image->content_types)
    reply += "Content-Type: " + type + "\r\n";
  // Example: a 10-byte body marked broken announces Content-Length 74; the close in `run` then
  // leaves the body 64 bytes short.
  const std::size_t announced = image->body.size() + (image->broken_body ? 64 : 0);
  reply += "Content-Length: " + std::to_string(announced) + "\r\nConnection: close\r\n\r\n";
  reply += image->body;
  write_all(client, reply);
}

std::string tiny_png() {
  static const unsigned char kPng[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
      0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08,
      0xD7, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D,
      0xB0, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

} // namespace kestrava::fakes
