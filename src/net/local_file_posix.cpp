// The system calls behind net/local_file.h.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "net/local_file.h"

namespace kestrava::net {
namespace {

OpenFailure failure(int error) { return OpenFailure{error, system_text(error)}; }

OpenFailure not_regular(const std::filesystem::path& path) {
  return OpenFailure{0, path.string() + " is not a regular file"};
}

// Append alone counts as a write, so {append} opens write-only with O_APPEND, and truncate is only
// applied to a writing request. For kWriteOwnFile this gives O_WRONLY | O_TRUNC | O_CREAT |
// O_NOFOLLOW, plus the three flags added below.
int flags_of(const OpenRequest& request) {
  const bool writes = request.write || request.append;
  int flags = request.read && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  if (request.append) flags |= O_APPEND;
  if (request.truncate && writes) flags |= O_TRUNC;
  if (request.create) flags |= O_CREAT;
  if (request.create && request.exclusive) flags |= O_EXCL;
  if (request.links == Links::refuse) flags |= O_NOFOLLOW;
  // O_NONBLOCK: opening a FIFO that has no writer (or no reader) would wait for one.
  return flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
}

// Takes an open descriptor as a regular file, or closes it and says why not.
std::expected<RegularFile, OpenFailure> regular(int fd, const std::filesystem::path& path) {
  // The descriptor is wrapped first, so every early return below closes it. Only after all checks
  // pass does release hand it on to the returned file, with the real size.
  RegularFile file(fd, 0);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(failure(errno));
  // A folder keeps the system's own "Is a directory" text through EISDIR. Other kinds that are not
  // regular get error 0 and the "<path> is not a regular file" text.
  if (S_ISDIR(info.st_mode)) return std::unexpected(failure(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_regular(path));
  // Regular files never block; the flag is dropped so later reads and writes behave as usual.
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return std::unexpected(failure(errno));
  return RegularFile(file.release(), static_cast<std::uint64_t>(info.st_size));
}

}  // namespace

std::string system_text(int error) { return std::system_category().message(error); }

// A handle of -1 marks an object that owns nothing. Moves and release leave -1 behind, so each
// descriptor is closed by only one object.
RegularFile::~RegularFile() {
  if (handle_ >= 0) ::close(handle_);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_) {}

// The descriptor held before is closed first, and self-assignment is skipped so that a file never
// closes its own handle.
RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = std::exchange(other.handle_, -1);
    size_ = other.size_;
  }
  return *this;
}

int RegularFile::release() { return std::exchange(handle_, -1); }

// A read interrupted by a signal is retried. A result of 0 means the end of the file.
std::expected<std::size_t, int> RegularFile::read_some(char* data, std::size_t length) {
  for (;;) {
    const ssize_t got = ::read(handle_, data, length);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(errno);
  }
}

std::expected<std::size_t, int> RegularFile::read_at(std::uint64_t offset, char* data,
                                                     std::size_t length) const {
  for (;;) {
    const ssize_t got = ::pread(handle_, data, length, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(errno);
  }
}

std::expected<void, int> RegularFile::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(handle_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    // A write that reports zero bytes would loop forever, so it fails with EIO.
    if (n == 0) return std::unexpected(EIO);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, int> RegularFile::sync() {
  if (::fsync(handle_) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> RegularFile::set_mode(unsigned mode) {
  // Only the permission, set-id and sticky bits (07777) are passed on.
  if (::fchmod(handle_, static_cast<mode_t>(mode & 07777)) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> RegularFile::close() {
  // The handle is released before the system close, so the destructor never closes it a second
  // time, even when this close fails.
  const int fd = release();
  if (fd >= 0 && ::close(fd) != 0) return std::unexpected(errno);
  return {};
}

std::expected<RegularFile, OpenFailure> open_regular_file(const std::filesystem::path& path,
                                                          const OpenRequest& request) {
  // The mode only matters when O_CREAT makes a new file.
  const int fd = ::open(path.c_str(), flags_of(request), static_cast<mode_t>(request.mode & 07777));
  if (fd >= 0) return regular(fd, path);
  const int error = errno;
  // A write-open of a FIFO without a reader, or of a device that is not there, and a link where
  // none is taken: none of them is a regular file.
  if (error == ENXIO || (error == ELOOP && request.links == Links::refuse)) {
    struct stat info {};
    // lstat looks at the name itself, so a link is seen as a link. When a regular file stands at
    // the name, the open's own errno is reported instead.
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      auto refused = not_regular(path);
      if (S_ISLNK(info.st_mode)) refused.error = ELOOP;
      return std::unexpected(std::move(refused));
    }
  }
  return std::unexpected(failure(error));
}

std::expected<CreatedFile, OpenFailure> create_unique_file(const std::filesystem::path& folder,
                                                           std::string_view stem) {
  // For folder "/tmp" and stem "log-", the pattern is "/tmp/log-XXXXXX". mkostemp replaces the six
  // X's in this writable copy, which needs the NUL pushed below.
  const std::string pattern = (folder / (std::string(stem) + "XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // The name is new (O_EXCL), so what comes back is an empty regular file of this process.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(failure(errno));
  std::filesystem::path path(name.data());
  auto file = regular(fd, path);
  if (!file) {
    ::unlink(path.c_str());
    return std::unexpected(file.error());
  }
  return CreatedFile{std::move(*file), std::move(path)};
}

std::expected<int, OpenFailure> connect_local_socket(const std::filesystem::path& path,
                                                     std::chrono::milliseconds wait) {
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The test uses >= because the terminating NUL must also fit in sun_path; the memcpy copies it
  // with size() + 1.
  if (text.size() >= sizeof address.sun_path) return std::unexpected(failure(ENAMETOOLONG));
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(failure(errno));
  // A wait of 1500 ms splits into 1 whole second and 500000 microseconds for the timeval.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(wait);
  const timeval limit{static_cast<time_t>(whole.count()),
                      static_cast<suseconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(wait - whole).count())};
  // The send limit also bounds the connect itself: a Unix socket's connect waits for room in the
  // listener's queue only as long as a send would wait.
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(failure(error));
  }
  for (;;) {
    // A connect interrupted by a signal is tried again; any other failure closes the socket and
    // reports errno.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    if (errno != EINTR) break;
  }
  const int error = errno;
  ::close(fd);
  return std::unexpected(failure(error));
}

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  // A folder that cannot be opened is passed over, and the result of the fsync is not looked at.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace kestrava::net
