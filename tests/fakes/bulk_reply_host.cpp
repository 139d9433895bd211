/*
 * Serves BulkReply answers from a loopback listener on one background thread. The constructor
 * binds an ephemeral port and starts run, which polls so that the destructor's stopping_ flag is
 * seen within 100 ms; run accepts one connection at a time and hands it to answer. route may be
 * called from the test thread while the host runs: mutex_ guards routes_, and answer copies the
 * matching reply out under the lock before streaming it.
 */
#include "fakes/bulk_reply_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>

namespace kestrava::fakes {
namespace {

// MSG_NOSIGNAL turns a client that has closed into a failed send instead of SIGPIPE; false ends
// the reply.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

BulkReply bulk_reply(std::string head, std::string unit, std::string separator, std::string tail,
                     std::size_t bytes, int status) {
  BulkReply reply;
  reply.status = status;
  const std::size_t fixed = head.size() + tail.size();
  const std::size_t each = unit.size() + separator.size();
  // Rounds down, counting one separator per unit though one fewer is sent: with head and tail of
  // 10 bytes together, a 9-byte unit, a 1-byte separator and bytes 1000, count is (1000 - 10) / 10
  // = 99, and size() gives 999.
  reply.count = bytes > fixed && each > 0 ? (bytes - fixed) / each : 0;
  reply.head = std::move(head);
  reply.unit = std::move(unit);
  reply.separator = std::move(separator);
  reply.tail = std::move(tail);
  return reply;
}

BulkReplyHost::BulkReplyHost() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 64) != 0)
    throw std::runtime_error("bulk reply host: cannot listen");
  // The address was bound with port 0, so the port the kernel chose is read back.
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { run(); });
}

BulkReplyHost::~BulkReplyHost() {
  // Set before the shutdown, so run leaves its loop at the next poll instead of waiting again;
  // answer also checks it between blocks.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
}

void BulkReplyHost::route(std::string contains, BulkReply reply) {
  std::lock_guard lock(mutex_);
  for (auto& [text, existing] : routes_) {
    if (text == contains) {
      existing = std::move(reply);
      return;
    }
  }
  routes_.emplace_back(std::move(contains), std::move(reply));
}

void BulkReplyHost::run() {
  while (!stopping_) {
    pollfd wait{listener_, POLLIN, 0};
    if (::poll(&wait, 1, 100) <= 0) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // One at a time is enough: the commands measured send their requests one after the other.
    answer(client);
    ::close(client);
  }
}

void BulkReplyHost::answer(int client) {
  std::string head;
  char buffer[4096];
  // Reads until the blank line that ends the headers, or until 1 MiB has arrived, so a request
  // without one cannot grow head without bound.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < (1u << 20)) {
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  ++requests_;
  // The request body (a form or JSON of a few kilobytes) is read as far as it has arrived; the
  // reply does not depend on it.
  const std::string line = head.substr(0, head.find("\r\n"));
  std::optional<BulkReply> reply;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [text, candidate] : routes_) {
      // Matches anywhere in the request line, method and query included; the first matching route
      // in insertion order wins.
      if (line.find(text) != std::string::npos) {
        reply = candidate;
        break;
      }
    }
  }
  if (!reply) {
    write_all(client, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  // Content-Length comes from size(), so it equals the bytes sent when every write succeeds.
  const std::string reply_head = "HTTP/1.1 " + std::to_string(reply->status) +
                                 " Reply\r\nContent-Type: " + reply->content_type +
                                 "\r\nContent-Length: " + std::to_string(reply->size()) +
                                 "\r\nConnection: close\r\n\r\n";
  if (!write_all(client, reply_head) || !write_all(client, reply->head)) return;
  // Units go out in blocks of about 64 KiB; the client may stop reading at its cap at any time.
  std::string block;
  std::size_t left = reply->count;
  bool first = true;
  while (left > 0 && !stopping_) {
    block.clear();
    while (left > 0 && block.size() < (64u << 10)) {
      if (!first) block += reply->separator;
      block += reply->unit;
      first = false;
      --left;
    }
    if (!write_all(client, block)) return;
  }
  write_all(client, reply->tail);
  ::shutdown(client, SHUT_WR);
  // Let the client read the end before the socket closes.
  pollfd done{client, POLLIN, 0};
  // Drains until the client closes or sends nothing for two seconds, so the close does not reset a
  // connection whose end the client is still reading.
  while (::poll(&done, 1, 2000) > 0 && ::recv(client, buffer, sizeof buffer, 0) > 0) {
  }
}

}  // namespace kestrava::fakes
