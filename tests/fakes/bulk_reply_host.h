#pragma once
// A loopback host whose replies are built as they are sent: a head, one unit repeated many
// times, a tail. A reply of tens of megabytes costs the host a few kilobytes, so a test or a
// benchmark in the same process measures only what the client holds of it. Each request is
// answered by the first route whose text occurs in its request line; others get 404.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrava::fakes {

struct BulkReply {
  int status = 200;
  std::string head;
  std::string unit;
  std::size_t count = 0;  // how many times `unit` follows `head`, with `separator` between them
  std::string separator;
  std::string tail;
  std::string content_type = "application/json";

  std::size_t size() const {
    return head.size() + count * unit.size() + (count == 0 ? 0 : (count - 1) * separator.size()) +
           tail.size();
  }
};

// A reply of `unit`s between `head` and `tail` of about `bytes` in all.
BulkReply bulk_reply(std::string head, std::string unit, std::string separator, std::string tail,
                     std::size_t bytes, int status = 200);

class BulkReplyHost {
 public:
  BulkReplyHost();
  ~BulkReplyHost();
  BulkReplyHost(const BulkReplyHost&) = delete;
  BulkReplyHost& operator=(const BulkReplyHost&) = delete;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Routes are matched in the order added; a later route with the same text replaces one.
  void route(std::string contains, BulkReply reply);
  std::size_t requests() const { return requests_.load(); }

 private:
  void run();
  void answer(int client);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> requests_{0};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, BulkReply>> routes_;
};

}  // namespace kestrava::fakes
