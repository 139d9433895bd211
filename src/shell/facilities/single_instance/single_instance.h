#pragma once
// One running instance per user: the first process holds a lock and listens on a Unix socket,
// both named after the identifier in the user's runtime folder; a later process hands over its
// arguments and working directory through the socket and exits.
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kestrava::single_instance {

struct Handover {
  std::vector<std::string> args;
  std::string cwd;
};

std::string encode(const Handover& handover);
std::optional<Handover> decode(std::string_view text);

struct Names {
  std::filesystem::path lock;
  std::filesystem::path socket;
};
// "<runtime dir>/com.durmelin.kestrava.lock" and ".sock".
Names default_names();

class SingleInstance {
 public:
  explicit SingleInstance(Names names);
  ~SingleInstance();  // stops listening, removes the socket, releases the lock
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  enum class Claim {
    first,        // this process holds the name and listens
    handed_over,  // another instance runs and has received `mine`
    unavailable,  // the name could not be claimed or reached (e.g. no writable runtime folder)
  };
  // Calls `on_handover` (on the listener's thread) for every later launch of the same user.
  Claim claim(const Handover& mine, std::function<void(Handover)> on_handover);

 private:
  void listen_loop();

  Names names_;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int stop_fd_ = -1;
  std::function<void(Handover)> on_handover_;
  std::thread listener_;
};

}  // namespace kestrava::single_instance
