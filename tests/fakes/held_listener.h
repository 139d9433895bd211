#pragma once
// A raw loopback HTTP listener for exchanges that do not end on their own: it holds every
// connection open and answers only when its rules say so (never, after a delay, or once enough
// requests wait at the same time). One thread polls every connection, so hundreds of held
// exchanges cost the test process almost nothing.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace kestrava::fakes {

struct HeldListenerRules {
  // How long after its request head each request is answered; none: never (a silent host).
  std::optional<std::chrono::milliseconds> answer_after;
  // Answer nothing until this many requests have been waiting at once (a rendezvous); after
  // `rendezvous_deadline` without it, the waiting ones get 503.
  std::size_t rendezvous = 0;
  std::chrono::milliseconds rendezvous_deadline{10'000};
  std::string body = "\x89PNG";
  std::string content_type = "image/png";
  // When set, the body follows its head one byte at a time at this interval.
  std::optional<std::chrono::milliseconds> trickle_every;
};

// Answers each request `delay` after it arrived.
inline HeldListenerRules answering_after(std::chrono::milliseconds delay) {
  HeldListenerRules rules;
  rules.answer_after = delay;
  return rules;
}
// Answers nothing until `count` requests wait at once, then all of them at once.
inline HeldListenerRules rendezvous_of(std::size_t count) {
  HeldListenerRules rules = answering_after(std::chrono::milliseconds(0));
  rules.rendezvous = count;
  return rules;
}

class HeldListener {
 public:
  explicit HeldListener(HeldListenerRules rules = {});
  ~HeldListener();  // closes every connection, so the clients see the exchange break off
  HeldListener(const HeldListener&) = delete;
  HeldListener& operator=(const HeldListener&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;

  std::size_t requests() const;  // request heads received so far
  std::size_t open_connections() const;
  // Waits until `count` request heads have arrived; false after `timeout`.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace kestrava::fakes
