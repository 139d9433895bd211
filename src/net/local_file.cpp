#include "net/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "net/http_client.h"

namespace kestrava::net {
namespace {

std::string system_text(int error) { return std::system_category().message(error); }

class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

// Opens a regular file (or anything readable that is not a directory) and answers its size.
std::expected<std::uint64_t, std::string> opened_size(const FileDescriptor& out) {
  if (out.get() < 0)
    return std::unexpected(system_text(errno));
  struct stat info {};
  if (::fstat(out.get(), &info) != 0)
    return std::unexpected(system_text(errno));
  if (S_ISDIR(info.st_mode))
    return std::unexpected(system_text(EISDIR));
  return static_cast<std::uint64_t>(info.st_size);
}

} // namespace

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  auto size = opened_size(fd);
  if (!size)
    return std::unexpected(size.error());
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(*size));
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(system_text(errno));
    }
    if (got == 0)
      break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (!bytes)
    return bytes;
  // Replacement only ever changes invalid input, so equality means the bytes were UTF-8.
  if (lossy_utf8(*bytes) != *bytes)
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return bytes;
}

std::expected<std::uint64_t, std::string> readable_file_size(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return opened_size(fd);
}

} // namespace kestrava::net
