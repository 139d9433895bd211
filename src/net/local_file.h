#pragma once
// Opening and reading the local files that commands and facilities are given. Paths come from the
// page, so a FIFO, a device or a folder may stand where a file is expected: every open is made
// without blocking and refuses anything but a regular file before a byte is read, so no call can
// hang on a FIFO or read /dev/zero without end. Failures carry the operating system's own text
// ("No such file or directory", "Is a directory") or "<path> is not a regular file".
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>

namespace kestrava::net {

// Why a file could not be opened: `error` is the system's error number, 0 when the path names
// something other than a regular file (a FIFO, a socket, a device).
struct OpenFailure {
  int error = 0;
  std::string text;  // the system's text, or "<path> is not a regular file"
};

// An open regular file, closed with the object.
class RegularFile {
 public:
  RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~RegularFile();
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  int fd() const { return fd_; }
  std::uint64_t size() const { return size_; }
  // Hands the descriptor over to the caller, who closes it.
  int release();

 private:
  int fd_;
  std::uint64_t size_;
};

// Opens `path` with `flags` (O_RDONLY, or write flags with O_CREAT and `mode`). The open itself
// never blocks; the descriptor that comes back blocks as usual.
std::expected<RegularFile, OpenFailure> open_regular_file(const std::filesystem::path& path,
                                                          int flags = 0, mode_t mode = 0);

inline constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// The file's bytes; a file larger than `max_bytes` fails with "the file is larger than …".
std::expected<std::string, std::string> read_file(const std::filesystem::path& path,
                                                  std::uint64_t max_bytes = kNoLimit);

// The file's bytes, which must be UTF-8 text ("stream did not contain valid UTF-8" otherwise).
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path,
                                                       std::uint64_t max_bytes = kNoLimit);

// Opens the file for reading without loading it, for uploads that stream it: its size, or why it
// cannot be read.
std::expected<std::uint64_t, std::string> readable_file_size(const std::filesystem::path& path);

// "1 MiB", "512 KiB", "1000 bytes".
std::string size_text(std::uint64_t bytes);

}  // namespace kestrava::net
