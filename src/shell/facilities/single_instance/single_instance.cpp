#include "shell/facilities/single_instance/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <spdlog/spdlog.h>

#include "main/app_identity.h"
#include "main/command_result.h"
#include "main/data_dirs.h"
#include "shell/facility_slots.h"

namespace kestrava::single_instance {
namespace {

constexpr std::size_t kMaxHandoverBytes = 1 << 20;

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

// Connects and sends; false when nobody listens (yet).
bool hand_over(const std::filesystem::path& socket_path, const Handover& mine) {
  sockaddr_un address;
  if (!make_address(socket_path, address)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            send_all(fd, encode(mine));
  ::close(fd);
  return ok;
}

}  // namespace

std::string encode(const Handover& handover) {
  Json doc = {{"args", handover.args}, {"cwd", handover.cwd}};
  return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Handover> decode(std::string_view text) {
  auto doc = Json::parse(text.begin(), text.end(), nullptr, false);
  if (!doc.is_object()) return std::nullopt;
  Handover handover;
  if (auto it = doc.find("args"); it != doc.end() && it->is_array())
    for (const auto& arg : *it)
      if (arg.is_string()) handover.args.push_back(arg.get<std::string>());
  if (auto it = doc.find("cwd"); it != doc.end() && it->is_string())
    handover.cwd = it->get<std::string>();
  return handover;
}

Names default_names() {
  auto dir = runtime_dir();
  const std::string id(identity::kIdentifier);
  return {dir / (id + ".lock"), dir / (id + ".sock")};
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
  lock_fd_ = ::open(names_.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) return Claim::unavailable;
  if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock_fd_);
    lock_fd_ = -1;
    if (errno != EWOULDBLOCK && errno != EINTR) return Claim::unavailable;
    // The first instance may still be starting up: give it a moment to listen.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!hand_over(names_.socket, mine)) {
      if (std::chrono::steady_clock::now() > deadline) return Claim::unavailable;
      ::usleep(20 * 1000);
    }
    return Claim::handed_over;
  }

  sockaddr_un address;
  if (!make_address(names_.socket, address)) return Claim::unavailable;
  // The lock is ours, so a socket file left behind is stale.
  ::unlink(names_.socket.c_str());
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
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    int client = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Only the same user's launches may reach the running instance.
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
      ::close(client);
      continue;
    }
    timeval timeout{2, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string data;
    char buffer[4096];
    for (;;) {
      ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      data.append(buffer, static_cast<std::size_t>(got));
      if (data.size() > kMaxHandoverBytes) break;
    }
    ::close(client);
    if (data.empty() || data.size() > kMaxHandoverBytes) continue;
    if (auto handover = decode(data); handover && on_handover_) on_handover_(std::move(*handover));
  }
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

std::vector<std::string> own_arguments() {
  std::vector<std::string> args;
  if (FILE* file = std::fopen("/proc/self/cmdline", "rb")) {
    std::string current;
    for (int c; (c = std::fgetc(file)) != EOF;) {
      if (c == '\0') {
        args.push_back(current);
        current.clear();
      } else {
        current.push_back(static_cast<char>(c));
      }
    }
    std::fclose(file);
  }
  return args;
}

}  // namespace

FacilityPtr make_single_instance_facility(Host& host) {
  auto instance = std::make_unique<single_instance::SingleInstance>(single_instance::default_names());
  single_instance::Handover mine{own_arguments(), std::filesystem::current_path().string()};
  switch (instance->claim(mine, [&host](single_instance::Handover h) { focus_main_window(host, std::move(h)); })) {
    case single_instance::SingleInstance::Claim::handed_over:
      std::fflush(nullptr);
      std::_Exit(0);
    case single_instance::SingleInstance::Claim::unavailable:
      std::fputs("[kestrava] single instance not available; running on its own\n", stderr);
      break;
    case single_instance::SingleInstance::Claim::first:
      break;
  }
  return std::make_unique<SingleInstanceFacility>(std::move(instance));
}

}  // namespace kestrava::shell
