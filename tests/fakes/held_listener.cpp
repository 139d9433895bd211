/*
 * Serves raw HTTP on a loopback port and holds each connection open until its rules allow an
 * answer. The constructor binds the socket and starts one thread running `Impl::loop`, which polls
 * the listener, a wake eventfd and every connection in a single `poll` call. Each pass first
 * answers whatever is due (delayed, rendezvous or trickled bytes), then accepts and reads. Request
 * and connection counts live in `Impl` under its mutex, so test threads can read them and wait on
 * `changed` while the loop runs. The destructor sets `stopping`, wakes the loop, joins it and then
 * closes both descriptors.
 */
#include "fakes/held_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kestrava::fakes {
namespace {

using Clock = std::chrono::steady_clock;

// Per-connection state owned by the loop thread only. `head` gathers bytes until the blank line
// that ends a request head; after that, `requested` is set and any further bytes are discarded, so
// each connection counts as at most one request.
struct Connection {
  int fd = -1;
  std::string head;
  std::optional<Clock::time_point> requested;  // when the request head was complete
  bool answered = false;
  std::size_t trickled = 0;  // body bytes sent so far, when trickling
  Clock::time_point next_byte;
};

// Gives up silently when the peer has gone or the send fails; MSG_NOSIGNAL turns a closed peer
// into an error return instead of SIGPIPE.
void write_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

std::string reply_bytes(int status, const std::string& reason, const std::string& type,
                        const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         body;
}

}  // namespace

struct HeldListener::Impl {
  HeldListenerRules rules;
  int listen_fd = -1;
  int wake_fd = -1;
  std::thread thread;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::size_t requests = 0;
  std::size_t open = 0;
  bool stopping = false;
  bool met = false;  // the rendezvous happened
  Clock::time_point started = Clock::now();

  void loop();
  // Only a 200 carries `rules.body`; a 503 goes out with an empty body. Without trickling,
  // `trickled` is set to the full body size, so `trickle` treats the body as already sent.
  void answer(Connection& c, int status, const std::string& reason) {
    const std::string body = status == 200 ? rules.body : "";
    std::string bytes = reply_bytes(status, reason, rules.content_type, body);
    c.answered = true;
    if (rules.trickle_every && status == 200) {
      // Cuts the body off the prepared bytes so that only the head is written now; `trickled`
      // stays 0 and the first body byte is due one interval later.
      bytes.resize(bytes.size() - body.size());  // the head now, the body byte by byte
      c.next_byte = Clock::now() + *rules.trickle_every;
    } else {
      c.trickled = body.size();
    }
    write_all(c.fd, bytes);
  }
  // Sends the next trickled byte when it is due; answers the wait until the one after.
  std::optional<Clock::duration> trickle(Connection& c, Clock::time_point now) {
    // Example: a 3-byte body with `trickle_every` of 50 ms sends one byte on each of three passes,
    // 50 ms apart, then returns nullopt so the loop stops waking for it.
    if (!c.answered || c.trickled >= rules.body.size()) return std::nullopt;
    if (now >= c.next_byte) {
      write_all(c.fd, rules.body.substr(c.trickled++, 1));
      c.next_byte = now + *rules.trickle_every;
      if (c.trickled >= rules.body.size()) return std::nullopt;
    }
    return c.next_byte - now;
  }
};

HeldListener::HeldListener(HeldListenerRules rules) : impl_(std::make_unique<Impl>()) {
  impl_->rules = std::move(rules);
  // Binding with port 0 (zeroed address) lets the kernel choose a free port, which `getsockname`
  // then reads back into `port_`.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 1024) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot listen on a loopback port");
  port_ = ntohs(address.sin_port);
  impl_->listen_fd = fd;
  impl_->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  // The thread keeps a raw `Impl` pointer; this holds because the destructor joins the thread
  // before `impl_` is destroyed.
  impl_->thread = std::thread([impl = impl_.get()] { impl->loop(); });
}

HeldListener::~HeldListener() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  std::uint64_t one = 1;
  // The eventfd write makes the loop's `poll` return at once, so shutdown does not wait out the
  // up-to-1000 ms timeout.
  [[maybe_unused]] auto n = ::write(impl_->wake_fd, &one, sizeof one);
  impl_->thread.join();
  ::close(impl_->listen_fd);
  ::close(impl_->wake_fd);
}

std::string HeldListener::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::size_t HeldListener::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::size_t HeldListener::open_connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open;
}

bool HeldListener::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->requests >= count; });
}

void HeldListener::Impl::loop() {
  // A list keeps each `Connection` at a fixed address, so the pointers in `owners` stay valid
  // while accepted connections are appended in the same pass.
  std::list<Connection> connections;
  std::vector<pollfd> fds;
  std::vector<Connection*> owners;
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (stopping) break;
    }
    const auto now = Clock::now();
    // Answer what is due.
    std::size_t waiting = 0;
    for (auto& c : connections)
      if (c.requested && !c.answered) ++waiting;
    if (rules.rendezvous > 0 && waiting >= rules.rendezvous) {
      std::lock_guard lock(mutex);
      // `met` is latched and never cleared; once the rendezvous has happened, every later request
      // is answered by `answer_after` alone.
      met = true;
    }
    int timeout_ms = 1000;
    auto at_most = [&](Clock::duration wait) {
      // Adds 1 ms so rounding down cannot wake the loop just before the deadline and spin; a 2.4
      // ms wait becomes 3 ms.
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count() + 1;
      timeout_ms = std::min<int>(timeout_ms, static_cast<int>(ms));
    };
    for (auto& c : connections) {
      if (auto wait = trickle(c, now)) at_most(*wait);
      if (!c.requested || c.answered) continue;
      if (rules.rendezvous > 0 && !met) {
        // The deadline counts from when the listener was constructed, not from each request's
        // arrival.
        if (now - started >= rules.rendezvous_deadline) answer(c, 503, "Service Unavailable");
        continue;
      }
      // With no `answer_after`, a request is never answered and stays held until the client or the
      // destructor closes it.
      if (!rules.answer_after) continue;
      const auto due = *c.requested + *rules.answer_after;
      if (now >= due) {
        answer(c, 200, "OK");
        if (auto wait = trickle(c, now)) at_most(*wait);
      } else {
        at_most(due - now);
      }
    }
    fds.clear();
    owners.clear();
    fds.push_back({listen_fd, POLLIN, 0});
    fds.push_back({wake_fd, POLLIN, 0});
    for (auto& c : connections) {
      fds.push_back({c.fd, POLLIN, 0});
      owners.push_back(&c);
    }
    if (::poll(fds.data(), fds.size(), timeout_ms) < 0) continue;
    if (fds[0].revents & POLLIN) {
      for (;;) {
        int client = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) break;
        Connection accepted;
        accepted.fd = client;
        connections.push_back(std::move(accepted));
        std::lock_guard lock(mutex);
        ++open;
      }
    }
    for (std::size_t i = 0; i < owners.size(); ++i) {
      // Connection entries start at index 2, after the listener and the wake eventfd; the eventfd
      // is never read, since `stopping` ends the loop on the next pass.
      if (!(fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Connection& c = *owners[i];
      char buffer[16384];
      ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        if (!c.requested) {
          c.head.append(buffer, static_cast<std::size_t>(n));
          if (c.head.find("\r\n\r\n") != std::string::npos) {
            c.requested = Clock::now();
            c.head.clear();
            std::lock_guard lock(mutex);
            ++requests;
            changed.notify_all();
          }
        }
        continue;
      }
      // `n == 0` means the peer closed; EAGAIN only means there was nothing to read yet. Marking
      // `fd` as -1 defers removal until after this loop, so `owners` indices stay aligned.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        ::close(c.fd);
        c.fd = -1;
        std::lock_guard lock(mutex);
        --open;
      }
    }
    connections.remove_if([](const Connection& c) { return c.fd < 0; });
  }
  for (auto& c : connections) ::close(c.fd);
  std::lock_guard lock(mutex);
  open = 0;
}

}  // namespace kestrava::fakes
