#pragma once
// The one way the core opens a file by its path. Paths come from the page, from the environment
// and from folders other programs can write to, so a FIFO, a device, a folder or a link may stand
// where a file is expected: every open is made without blocking and refuses anything but a
// regular file, judged on the open descriptor itself (never by a look at the path first, which
// another process could change before the open). The application's own files are opened without
// following a link at their name. Reads are capped by their callers' limits.
//
// Failures carry the operating system's own text ("No such file or directory", "Is a directory")
// or "<path> is not a regular file" (a FIFO, a socket, a device, or a link where none is taken).
//
// Everything here is platform-neutral; local_file_posix.cpp holds the system calls.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace kestrava::net {

// Why a file could not be opened: `error` is the system's error number, 0 when the path names
// something other than a regular file (a FIFO, a socket, a device); a refused link keeps ELOOP
// beside the text "<path> is not a regular file".
struct OpenFailure {
  int error = 0;
  std::string text;  // the system's text, or "<path> is not a regular file"
};

// Whether a link at the file's own name is followed. The application's own files (logs, window
// state, locks, downloads) take `refuse`: a link there would lead a write somewhere else.
enum class Links { follow, refuse };

struct OpenRequest {
  bool read = true;
  bool write = false;
  bool append = false;     // every write goes to the end
  bool truncate = false;   // an existing file is emptied (with write)
  bool create = false;     // made when missing, with `mode` (less the umask)
  bool exclusive = false;  // with create: fails when the name is taken
  Links links = Links::follow;
  unsigned mode = 0666;
};

// The requests most callers need.
inline constexpr OpenRequest kReadOnly{};
inline constexpr OpenRequest kReadOwnFile{.links = Links::refuse};
// Created or emptied for writing; a link at the name is refused.
inline constexpr OpenRequest kWriteOwnFile{
    .read = false, .write = true, .truncate = true, .create = true, .links = Links::refuse};

// An open regular file, closed with the object.
class RegularFile {
 public:
  RegularFile(int handle, std::uint64_t size) : handle_(handle), size_(size) {}
  ~RegularFile();
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  // The system's descriptor, for a library that reads through it.
  int fd() const { return handle_; }
  // The size when the file was opened.
  std::uint64_t size() const { return size_; }
  // Hands the descriptor over to the caller, who closes it.
  int release();

  // Up to `length` bytes at the current position (0 at the end), or the system's error number.
  std::expected<std::size_t, int> read_some(char* data, std::size_t length);
  // Up to `length` bytes at `offset`, leaving the position alone.
  std::expected<std::size_t, int> read_at(std::uint64_t offset, char* data, std::size_t length) const;
  // Writes all of `bytes` at the current position (at the end for an append).
  std::expected<void, int> write_all(std::string_view bytes);
  // Flushes the file's bytes to the disk.
  std::expected<void, int> sync();
  // Sets the permission bits, whatever the umask made of them at creation.
  std::expected<void, int> set_mode(unsigned mode);
  // Closes now, reporting what a late write failure (a full disk) says.
  std::expected<void, int> close();

 private:
  int handle_;
  std::uint64_t size_;
};

// Opens `path` as `request` says. The open itself never blocks; the file that comes back reads
// and writes as usual.
std::expected<RegularFile, OpenFailure> open_regular_file(const std::filesystem::path& path,
                                                          const OpenRequest& request = kReadOnly);

// Creates a new private file (mode 0600) named `stem` and six random characters inside `folder`.
struct CreatedFile {
  RegularFile file;
  std::filesystem::path path;
};
std::expected<CreatedFile, OpenFailure> create_unique_file(const std::filesystem::path& folder,
                                                           std::string_view stem);

// Flushes a folder's entries (a rename into it) to the disk; quietly does nothing where it cannot.
void sync_folder(const std::filesystem::path& folder);

// Connects to the stream socket listening at `path` (a Unix-domain socket) and hands back its
// descriptor, which the caller closes. A listener that takes no connection (its queue is full:
// the program behind it has stopped) is waited on for at most `wait`, and so is every later send
// and receive on the socket, so a listener that stops reading or answering never holds the
// caller. Fails with the system's error number: EAGAIN once the wait ran out, ECONNREFUSED or
// ENOENT where nothing listens, ENAMETOOLONG for a path too long for a socket address.
std::expected<int, OpenFailure> connect_local_socket(const std::filesystem::path& path,
                                                     std::chrono::milliseconds wait);

// The system's text for an error number ("Permission denied").
std::string system_text(int error);

inline constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// "the file is larger than 1 MiB": what a read past its cap answers.
std::string larger_than_text(std::uint64_t max_bytes);

// The rest of an open file; more than `max_bytes` fails with "the file is larger than …", also
// for a file that grows while it is read.
std::expected<std::string, std::string> read_rest(RegularFile& file, std::uint64_t max_bytes);

// The file's bytes; a file larger than `max_bytes` fails with "the file is larger than …".
std::expected<std::string, std::string> read_file(const std::filesystem::path& path,
                                                  std::uint64_t max_bytes = kNoLimit,
                                                  Links links = Links::follow);

// The file's bytes, which must be UTF-8 text ("stream did not contain valid UTF-8" otherwise).
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path,
                                                       std::uint64_t max_bytes = kNoLimit);

// "1 MiB", "512 KiB", "1000 bytes".
std::string size_text(std::uint64_t bytes);

}  // namespace kestrava::net
