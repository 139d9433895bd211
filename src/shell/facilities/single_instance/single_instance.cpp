#include "shell/facilities/single_instance/single_instance.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <spdlog/spdlog.h>

#include "main/app_identity.h"
#include "main/command_result.h"
#include "net/json_reader.h"
#include "net/local_file.h"
#include "shell/facility_slots.h"

namespace kestrava::single_instance {
namespace {

// How long one launch may take to send its hand-over (a whole one takes milliseconds), and how
// many may be read at once.
constexpr std::chrono::milliseconds kHandoverReadLimit{3000};
// How long a launch waits for the running instance to take its connection, to take its bytes
// and to confirm its hand-over once it is sent.
constexpr std::chrono::seconds kAnswerWait{10};
// How long a later launch waits for the instance holding the lock to listen.
constexpr std::chrono::seconds kListenerWait{5};
constexpr std::size_t kMaxPendingLaunches = 16;
// The running instance's answer once it has taken a hand-over.
constexpr char kReceived = '+';

bool make_address(const std::filesystem::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

enum class Delivery { delivered, nobody_listens, refused };

// Connects and sends; the listener must be this user's and must confirm what it got.
Delivery hand_over(const std::filesystem::path& socket_path, const Handover& mine) {
  // An instance that has stopped keeps its socket but takes no connection and reads nothing:
  // the connect and the sends wait for it no longer than for its answer.
  auto connected = net::connect_local_socket(socket_path, kAnswerWait);
  if (!connected) {
    const int error = connected.error().error;
    return error == ENAMETOOLONG || error == EMFILE || error == ENFILE ? Delivery::refused
                                                                        : Delivery::nobody_listens;
  }
  const int fd = *connected;
  // Nothing of ours (arguments, working directory) goes to a socket another user holds.
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
    spdlog::warn("single instance: the listener at {} belongs to another user", socket_path.string());
    ::close(fd);
    return Delivery::refused;
  }
  bool ok = send_all(fd, encode(mine)) && ::shutdown(fd, SHUT_WR) == 0;
  char answer = 0;
  ssize_t got = 0;
  if (ok) {
    do got = ::recv(fd, &answer, 1, 0);
    while (got < 0 && errno == EINTR);
  }
  ::close(fd);
  return ok && got == 1 && answer == kReceived ? Delivery::delivered : Delivery::refused;
}

// Clears what is left at the socket path by an earlier run (a socket file, or anything else
// that would keep the listener from binding there; the folder is this user's alone).
void clear_socket_path(const std::filesystem::path& socket) {
  struct stat info {};
  if (::lstat(socket.c_str(), &info) != 0) return;
  std::error_code ignored;
  if (S_ISDIR(info.st_mode)) std::filesystem::remove_all(socket, ignored);
  else ::unlink(socket.c_str());
}

}  // namespace

std::string encode(const Handover& handover) {
  Json doc = {{"args", handover.args}, {"cwd", handover.cwd}};
  return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Handover fit_for_handover(Handover handover, std::size_t max_bytes) {
  if (encode(handover).size() <= max_bytes) return handover;
  const std::size_t given = handover.args.size();
  std::vector<std::string> args = std::move(handover.args);
  handover.args.clear();
  std::size_t size = encode(handover).size();
  if (size > max_bytes) {
    handover.cwd.clear();
    size = encode(handover).size();
  }
  for (auto& arg : args) {
    const std::size_t more = Json(arg).dump(-1, ' ', false, Json::error_handler_t::replace).size() +
                             (handover.args.empty() ? 0 : 1);
    if (size + more > max_bytes) break;
    size += more;
    handover.args.push_back(std::move(arg));
  }
  spdlog::warn("single instance: the arguments are too long to hand over whole; the first {} of {} "
               "are handed over",
               handover.args.size(), given);
  return handover;
}

std::optional<Handover> decode(std::string_view text) {
  const auto read = net::read_json(text);
  if (!read || !read->value.is_object()) return std::nullopt;
  const Json& doc = read->value;
  Handover handover;
  if (auto it = doc.find("args"); it != doc.end() && it->is_array())
    for (const auto& arg : *it)
      if (arg.is_string()) handover.args.push_back(arg.get<std::string>());
  if (auto it = doc.find("cwd"); it != doc.end() && it->is_string())
    handover.cwd = it->get<std::string>();
  return handover;
}

std::expected<std::filesystem::path, std::string> private_folder(const std::filesystem::path& folder,
                                                                 bool create) {
  if (create && ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(folder.string() + ": " + std::strerror(errno));
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0)
    return std::unexpected(folder.string() + ": " + std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(folder.string() + " is not a folder");
  if (info.st_uid != ::getuid())
    return std::unexpected(folder.string() + " belongs to another user");
  if ((info.st_mode & 077) != 0)
    return std::unexpected(folder.string() + " is open to other users");
  return folder;
}

Names names_in(const std::filesystem::path& folder) {
  const std::string id(identity::kIdentifier);
  return {folder / (id + ".lock"), folder / (id + ".sock")};
}

std::expected<Names, std::string> default_names() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
    auto folder = private_folder(runtime, false);
    if (folder) return names_in(*folder);
    spdlog::warn("single instance: runtime folder not used: {}", folder.error());
  }
  std::error_code error;
  auto temp = std::filesystem::temp_directory_path(error);
  if (error) temp = "/tmp";
  auto folder = private_folder(temp / ("kestrava-" + std::to_string(::getuid())), true);
  if (!folder) return std::unexpected(folder.error());
  return names_in(*folder);
}

SingleInstance::SingleInstance(Names names) : names_(std::move(names)) {}

SingleInstance::~SingleInstance() {
  if (stop_fd_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(stop_fd_, &one, sizeof one);
  }
  if (listener_.joinable()) listener_.join();
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(names_.socket.c_str());
  }
  if (stop_fd_ >= 0) ::close(stop_fd_);
  if (lock_fd_ >= 0) ::close(lock_fd_);  // releases the lock
}

SingleInstance::Claim SingleInstance::claim(const Handover& mine,
                                            std::function<void(Handover)> on_handover) {
  // Only a regular file is locked: a FIFO or a link at the name is not waited on or followed.
  auto lock = net::open_regular_file(
      names_.lock, net::OpenRequest{.read = true, .write = true, .create = true,
                                    .links = net::Links::refuse, .mode = 0600});
  if (!lock) {
    spdlog::warn("single instance: the lock {} is not used: {}", names_.lock.string(), lock.error().text);
    return Claim::unavailable;
  }
  lock_fd_ = lock->release();
  const auto give_up = [this](Claim claim) {
    ::close(lock_fd_);
    lock_fd_ = -1;
    return claim;
  };
  // While the lock is held, another instance runs: it may still be starting up (give it a moment
  // to listen) or be ending (then the lock comes free and this process is the first).
  const auto deadline = std::chrono::steady_clock::now() + kListenerWait;
  std::optional<Handover> sent;
  while (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return give_up(Claim::unavailable);
    if (!sent) sent = fit_for_handover(mine);
    switch (hand_over(names_.socket, *sent)) {
      case Delivery::delivered: return give_up(Claim::handed_over);
      case Delivery::refused: return give_up(Claim::not_taken);
      case Delivery::nobody_listens: break;
    }
    if (std::chrono::steady_clock::now() > deadline) return give_up(Claim::not_taken);
    ::usleep(20 * 1000);
  }

  sockaddr_un address;
  if (!make_address(names_.socket, address)) return Claim::unavailable;
  // The lock is ours, so whatever is at the socket path is left over; if it stayed, later
  // launches could reach no one and would each open the same database beside this one.
  clear_socket_path(names_.socket);
  listen_fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) return Claim::unavailable;
  mode_t previous = ::umask(0077);
  int bound = ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::umask(previous);
  if (bound != 0 || ::listen(listen_fd_, 8) != 0) {
    ::close(listen_fd_);
    listen_fd_ = -1;
    return Claim::unavailable;
  }
  stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
  on_handover_ = std::move(on_handover);
  listener_ = std::thread([this] { listen_loop(); });
  return Claim::first;
}

void SingleInstance::listen_loop() {
  using Clock = std::chrono::steady_clock;
  // Every connection is read side by side, each within its own short limit: a launch sends its
  // bytes (at most kMaxHandoverBytes) at once, so one that trickles or says nothing is dropped,
  // and it never holds up the launches that come after it.
  struct Pending {
    int fd;
    std::string data;
    Clock::time_point deadline;
  };
  std::vector<Pending> pending;
  auto drop = [&pending](std::size_t at) {
    ::close(pending[at].fd);
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(at));
  };
  std::vector<pollfd> fds;
  for (;;) {
    const auto now = Clock::now();
    for (std::size_t i = pending.size(); i-- > 0;) {
      if (pending[i].deadline > now) continue;
      spdlog::warn("single instance: a launch that did not finish its hand-over within {} ms was dropped",
                   kHandoverReadLimit.count());
      drop(i);
    }
    int wait_ms = -1;
    for (const auto& client : pending) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(client.deadline - now).count();
      wait_ms = wait_ms < 0 ? static_cast<int>(left) : std::min(wait_ms, static_cast<int>(left));
    }
    fds.assign({{stop_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}});
    for (const auto& client : pending) fds.push_back({client.fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), wait_ms) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) break;

    for (std::size_t i = pending.size(); i-- > 0;) {
      if (fds[2 + i].revents == 0) continue;
      Pending& client = pending[i];
      char buffer[4096];
      ssize_t got = 0;
      bool too_long = false;
      while (!too_long && (got = ::recv(client.fd, buffer, sizeof buffer, 0)) > 0) {
        client.data.append(buffer, static_cast<std::size_t>(got));
        too_long = client.data.size() > kMaxHandoverBytes;
      }
      if (!too_long && got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        continue;  // more may follow within the limit
      if (too_long || got < 0 || client.data.empty()) {
        if (too_long)
          spdlog::warn("single instance: a hand-over longer than {} bytes was dropped", kMaxHandoverBytes);
        drop(i);
        continue;
      }
      // The launch has said all it will: answer it, then pass the hand-over on.
      std::optional<Handover> handover = decode(client.data);
      if (handover) send_all(client.fd, std::string_view(&kReceived, 1));
      drop(i);
      if (handover && on_handover_) on_handover_(std::move(*handover));
    }

    if ((fds[1].revents & POLLIN) == 0) continue;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) continue;
    // Only the same user's launches may reach the running instance.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
      ::close(client);
      continue;
    }
    if (pending.size() >= kMaxPendingLaunches) drop(0);  // the oldest has waited longest
    pending.push_back({client, {}, Clock::now() + kHandoverReadLimit});
  }
  for (std::size_t i = pending.size(); i-- > 0;) drop(i);
}

}  // namespace kestrava::single_instance

namespace kestrava::shell {
namespace {

class SingleInstanceFacility final : public Facility {
 public:
  explicit SingleInstanceFacility(std::unique_ptr<single_instance::SingleInstance> instance)
      : instance_(std::move(instance)) {}
  std::string_view name() const override { return "single-instance"; }
  void handle(FacilityCall call) override {
    call.reply(fail("Command plugin:single-instance|" + call.command + " not found"));
  }
  void on_exit() override { instance_.reset(); }

 private:
  std::unique_ptr<single_instance::SingleInstance> instance_;
};

// The arguments and working directory of the later launch are dropped unread.
void focus_main_window(Host& host, single_instance::Handover) {
  host.post([&host] {
    spdlog::info("second launch: focusing the main window");
    if (Window* window = host.window("main")) window->focus();
  });
}

// Far above what the system lets one command line hold (a few MiB); only a part of it is
// handed over anyway.
constexpr std::uint64_t kMaxCommandLineBytes = 64 * 1024 * 1024;

std::vector<std::string> own_arguments() {
  std::vector<std::string> args;
  auto text = net::read_file("/proc/self/cmdline", kMaxCommandLineBytes);
  if (!text) return args;
  std::string current;
  for (char c : *text) {
    if (c == '\0') {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  return args;
}

}  // namespace

FacilityPtr make_single_instance_facility(Host& host) {
  auto names = single_instance::default_names();
  if (!names) {
    spdlog::warn("single instance not available ({}); running on its own", names.error());
    return std::make_unique<SingleInstanceFacility>(nullptr);
  }
  auto instance = std::make_unique<single_instance::SingleInstance>(std::move(*names));
  std::error_code no_cwd;
  single_instance::Handover mine{own_arguments(), std::filesystem::current_path(no_cwd).string()};
  switch (instance->claim(mine, [&host](single_instance::Handover h) { focus_main_window(host, std::move(h)); })) {
    case single_instance::SingleInstance::Claim::handed_over:
      std::fflush(nullptr);
      std::_Exit(0);
    case single_instance::SingleInstance::Claim::not_taken:
      spdlog::error(
          "single instance: a running instance holds the name but did not take this launch; exiting");
      std::fflush(nullptr);
      std::_Exit(1);
    case single_instance::SingleInstance::Claim::unavailable:
      spdlog::warn("single instance: no running instance took this launch; running on its own");
      break;
    case single_instance::SingleInstance::Claim::first:
      break;
  }
  return std::make_unique<SingleInstanceFacility>(std::move(instance));
}

}  // namespace kestrava::shell
