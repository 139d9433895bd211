#include "net/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "net/http_client.h"

namespace kestrava::net {
namespace {

std::string system_text(int error) { return std::system_category().message(error); }

OpenFailure failure(int error) { return OpenFailure{error, system_text(error)}; }

}  // namespace

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
  }
  return *this;
}

int RegularFile::release() { return std::exchange(fd_, -1); }

std::expected<RegularFile, OpenFailure> open_regular_file(const std::filesystem::path& path,
                                                          int flags, mode_t mode) {
  // O_NONBLOCK: opening a FIFO that has no writer (or no reader) would wait for one.
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
  if (fd < 0) return std::unexpected(failure(errno));
  RegularFile file(fd, 0);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(failure(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(failure(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(OpenFailure{0, path.string() + " is not a regular file"});
  // Regular files never block; the flag is dropped so later reads and writes behave as usual.
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return std::unexpected(failure(errno));
  return RegularFile(file.release(), static_cast<std::uint64_t>(info.st_size));
}

std::string size_text(std::uint64_t bytes) {
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path,
                                                  std::uint64_t max_bytes) {
  auto file = open_regular_file(path, O_RDONLY);
  if (!file) return std::unexpected(std::move(file.error().text));
  auto too_large = [&] { return std::unexpected("the file is larger than " + size_text(max_bytes)); };
  if (file->size() > max_bytes) return too_large();
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(file->size()));
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(file->fd(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_text(errno));
    }
    if (got == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (bytes.size() + static_cast<std::uint64_t>(got) > max_bytes) return too_large();
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path,
                                                       std::uint64_t max_bytes) {
  auto bytes = read_file(path, max_bytes);
  if (!bytes) return bytes;
  if (!is_utf8(*bytes))
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return bytes;
}

std::expected<std::uint64_t, std::string> readable_file_size(const std::filesystem::path& path) {
  auto file = open_regular_file(path, O_RDONLY);
  if (!file) return std::unexpected(std::move(file.error().text));
  return file->size();
}

}  // namespace kestrava::net
