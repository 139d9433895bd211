#include "shell/facilities/updater/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kestrava::shell::updater {
namespace {

std::string failure(const std::string& what) {
  return "Install failed: " + what + ": " + std::strerror(errno);
}

}  // namespace

std::expected<void, std::string> install_executable(const std::filesystem::path& download,
                                                    const std::filesystem::path& target,
                                                    const PublicKey& key,
                                                    const Signature& signature) {
  if (target.empty()) return std::unexpected(std::string("Install failed: the installed executable is unknown"));
  struct stat installed {};
  mode_t mode = 0755;
  if (::stat(target.c_str(), &installed) == 0) mode = installed.st_mode & 07777 & ~mode_t(06000);

  const auto folder = target.parent_path();
  std::string staged_name = (folder / ".kestrava-update-XXXXXX").string();
  std::vector<char> name(staged_name.begin(), staged_name.end());
  name.push_back('\0');
  int out = ::mkstemp(name.data());
  if (out < 0) return std::unexpected(failure("cannot write into " + folder.string()));
  const std::filesystem::path staged(name.data());
  auto discard = [&](std::string text) {
    ::close(out);
    ::unlink(staged.c_str());
    return std::unexpected(std::move(text));
  };

  int in = ::open(download.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return discard(failure("cannot read the download"));
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(in);
      return discard(failure("cannot read the download"));
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        ::close(in);
        return discard(failure("cannot write " + staged.string()));
      }
      done += w;
    }
  }
  ::close(in);
  if (::fchmod(out, mode) != 0 || ::fsync(out) != 0) return discard(failure("cannot write " + staged.string()));
  if (::close(out) != 0) {
    out = -1;
    ::unlink(staged.c_str());
    return std::unexpected(failure("cannot write " + staged.string()));
  }
  out = -1;

  // What is renamed into place is what was verified, byte for byte.
  if (auto verified = verify_file(key, signature, staged); !verified) {
    ::unlink(staged.c_str());
    return std::unexpected(verified.error());
  }
  if (::rename(staged.c_str(), target.c_str()) != 0) {
    auto text = failure("cannot replace " + target.string());
    ::unlink(staged.c_str());
    return std::unexpected(text);
  }
  if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace kestrava::shell::updater
