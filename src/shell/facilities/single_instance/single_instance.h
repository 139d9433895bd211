#pragma once
// One running instance per user: the first process holds a lock and listens on a Unix socket,
// both named after the identifier in a folder only this user can write to (the runtime folder,
// else a private folder in the temp folder); a later process hands over its arguments and
// working directory through the socket and exits. A later process that finds the lock held but
// cannot hand over exits as well: two instances on one database are never an answer. Only a
// process that cannot claim the name at all (no usable folder, no lock) runs on its own.
#include <atomic>
#include <expected>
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

// The most one hand-over message may hold.
inline constexpr std::size_t kMaxHandoverBytes = 1 << 20;
// `handover` with as many of its leading arguments as fit in `max_bytes` once encoded (the
// running instance ignores them, so a launch with longer ones is still handed over); a cut is
// logged.
Handover fit_for_handover(Handover handover, std::size_t max_bytes = kMaxHandoverBytes);
std::optional<Handover> decode(std::string_view text);

struct Names {
  std::filesystem::path lock;
  std::filesystem::path socket;
};
// "<folder>/com.durmelin.kestrava.lock" and ".sock" in private_folder() of the runtime folder
// (XDG_RUNTIME_DIR) when it is set and passes, else of "<temp>/kestrava-<uid>".
std::expected<Names, std::string> default_names();

// `folder` when it is a directory (not a link) owned by this user that no one else may enter,
// creating it with mode 0700 when it does not exist; else why it cannot be used.
std::expected<std::filesystem::path, std::string> private_folder(const std::filesystem::path& folder,
                                                                 bool create);

// Names in `folder` after the application's identifier.
Names names_in(const std::filesystem::path& folder);

class SingleInstance {
 public:
  explicit SingleInstance(Names names);
  ~SingleInstance();  // stops listening, removes the socket, releases the lock
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  enum class Claim {
    first,        // this process holds the name and listens
    handed_over,  // another instance of this user runs and has confirmed receiving `mine`
    not_taken,    // another instance holds the lock but did not confirm `mine` (no listener
                  // within the wait, a listener of another user, no answer): this process exits
    unavailable,  // the name could not be claimed (no usable folder, no lock): this process
                  // runs on its own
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
