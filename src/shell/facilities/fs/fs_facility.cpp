#include "shell/facilities/fs/fs_facility.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <spdlog/spdlog.h>

#include "net/http_client.h"
#include "net/local_file.h"
#include "shell/base64.h"
#include "shell/facilities/facility_args.h"

namespace kestrava::shell::fs {
namespace {

namespace stdfs = std::filesystem;

std::string os_error(std::string_view what, const std::string& path, int error = errno) {
  return "failed to " + std::string(what) + " " + path + ": " + std::strerror(error);
}

// An open file the page reads or writes by resource number.
class FileResource : public Resource {
 public:
  explicit FileResource(net::RegularFile file) : file_(std::move(file)) {}
  net::RegularFile& file() { return file_; }

 private:
  net::RegularFile file_;
};

// "failed to read PATH: the file is larger than 32 MiB", or with another subject ("a line").
std::string larger_than_cap_text(const std::string& path, std::string_view subject = "the file") {
  return "failed to read " + path + ": " + std::string(subject) + " is larger than " +
         std::to_string(kMaxWholeRead / (1024 * 1024)) + " MiB";
}

// A text file read line by line. One line is held whole, so a line is held to the cap of a
// whole read: a file without line breaks (a sparse file, a device's worth of NULs) is refused
// instead of growing one line without end.
class LineReader : public Resource {
 public:
  LineReader(net::RegularFile file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}

  // The next line without its line end; nothing at the end of the file.
  std::expected<std::optional<std::string>, std::string> next() {
    for (;;) {
      const auto end = buffer_.find('\n', scanned_);
      if (end != std::string::npos) return take(end, end + 1);
      scanned_ = buffer_.size();
      if (at_end_) {
        if (start_ == buffer_.size()) return std::nullopt;
        return take(buffer_.size(), buffer_.size());
      }
      // Nothing is read past a line too long to answer; a line at the cap may still have its
      // "\r" before the "\n" that ends it.
      const std::size_t held = buffer_.size() - start_;
      if (held > kMaxWholeRead + 1 || (held == kMaxWholeRead + 1 && buffer_.back() != '\r'))
        return std::unexpected(larger_than_cap_text(path_, "a line"));
      if (start_ > 0) {  // the lines already answered go before more is read
        buffer_.erase(0, start_);
        scanned_ -= start_;
        start_ = 0;
      }
      // At most what the cap leaves room for, so a line over it is never held whole.
      const std::size_t room = kMaxWholeRead + 2 - (buffer_.size() - start_);
      const std::size_t want = std::min(kChunk, room);
      const std::size_t filled = buffer_.size();
      buffer_.resize(filled + want);
      auto got = file_.read_some(buffer_.data() + filled, want);
      buffer_.resize(filled + (got ? *got : 0));
      if (!got) return std::unexpected(os_error("read", path_, got.error()));
      at_end_ = *got == 0;
    }
  }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;

  // The line from start_ to `end`; the next one begins at `next`. A line is held to the cap of
  // a whole read, its line end not counted.
  std::expected<std::optional<std::string>, std::string> take(std::size_t end, std::size_t next) {
    std::size_t length = end - start_;
    if (length > 0 && buffer_[end - 1] == '\r') --length;
    if (length > kMaxWholeRead) return std::unexpected(larger_than_cap_text(path_, "a line"));
    std::string line = buffer_.substr(start_, end - start_);
    start_ = scanned_ = next;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  net::RegularFile file_;
  std::string path_;
  std::string buffer_;      // bytes read; the lines not yet answered begin at start_
  std::size_t start_ = 0;
  std::size_t scanned_ = 0;  // no line break in buffer_ before this
  bool at_end_ = false;
};

struct OpenOptions {
  bool read = false, write = false, append = false, truncate = false, create = false,
       create_new = false;
  unsigned mode = 0666;
};

std::expected<OpenOptions, std::string> open_options(const FacilityArgs& in, bool for_write) {
  auto options = in.object_or_empty("options");
  if (!options) return std::unexpected(options.error());
  OpenOptions o;
  auto flag = [&](const char* key, bool fallback) {
    auto it = options->find(key);
    return it != options->end() && it->is_boolean() ? it->get<bool>() : fallback;
  };
  if (for_write) {
    o.write = true;
    o.append = flag("append", false);
    o.truncate = !o.append;
    o.create = flag("create", true);
    o.create_new = flag("createNew", false);
  } else {
    o.read = flag("read", false);
    o.write = flag("write", false);
    o.append = flag("append", false);
    o.truncate = flag("truncate", false);
    o.create = flag("create", false);
    o.create_new = flag("createNew", false);
    if (!o.read && !o.write && !o.append) o.read = true;
  }
  if (auto it = options->find("mode"); it != options->end() && it->is_number_unsigned())
    o.mode = static_cast<unsigned>(*net::json_u64(*it) & 07777);
  return o;
}

// Paths the page names are the user's: a link among them is followed, as the scope check that
// admitted the path followed it.
net::OpenRequest open_request(const OpenOptions& o) {
  return net::OpenRequest{.read = o.read,
                          .write = o.write,
                          .append = o.append,
                          .truncate = o.truncate,
                          .create = o.create || o.create_new,
                          .exclusive = o.create_new,
                          .links = net::Links::follow,
                          .mode = o.mode};
}

std::expected<void, std::string> write_all(net::RegularFile& file, std::string_view bytes,
                                           const std::string& path) {
  if (auto written = file.write_all(bytes); !written) return std::unexpected(os_error("write", path, written.error()));
  return {};
}

// Opens `path` for the page without ever blocking on a FIFO, refusing anything but a regular
// file ("failed to read /dev/zero: not a regular file").
std::expected<net::RegularFile, std::string> open_file(std::string_view what, const std::string& path,
                                                      const net::OpenRequest& request = net::kReadOnly) {
  auto file = net::open_regular_file(path, request);
  if (file) return std::move(*file);
  if (file.error().error == 0) return std::unexpected("failed to " + std::string(what) + " " + path + ": not a regular file");
  return std::unexpected(os_error(what, path, file.error().error));
}

std::expected<std::string, std::string> read_whole(const std::string& path) {
  auto file = open_file("read", path);
  if (!file) return std::unexpected(file.error());
  if (file->size() > kMaxWholeRead) return std::unexpected(larger_than_cap_text(path));
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(file->size()));
  char buffer[64 * 1024];
  for (;;) {
    auto n = file->read_some(buffer, sizeof buffer);
    if (!n) return std::unexpected(os_error("read", path, n.error()));
    if (*n == 0) break;
    if (bytes.size() + *n > kMaxWholeRead)
      return std::unexpected("failed to read " + path + ": the file is too large");
    bytes.append(buffer, *n);
  }
  return bytes;
}

std::expected<void, std::string> write_whole(const std::string& path, std::string_view bytes,
                                             const OpenOptions& o) {
  auto file = open_file("open", path, open_request(o));
  if (!file) return std::unexpected(file.error());
  auto written = write_all(*file, bytes, path);
  if (auto closed = file->close(); !closed && written) return std::unexpected(os_error("write", path, closed.error()));
  return written;
}

}  // namespace

FsFacility::FsFacility(std::shared_ptr<AdmittedPaths> admitted,
                       std::shared_ptr<ResourceTable> resources)
    : admitted_(std::move(admitted)), resources_(std::move(resources)) {}

FsFacility::~FsFacility() { worker_.stop(); }

void FsFacility::on_exit() {
  // Writes the page queued before closing still land; a call stuck in the kernel (an unanswering
  // network share) is left behind, since the process ends right after the facilities.
  if (!worker_.stop_within(kExitGrace))
    spdlog::warn("file system: a call was still running at exit and was abandoned");
}

void FsFacility::handle(FacilityCall call) {
  auto shared = std::make_shared<FacilityCall>(std::move(call));
  if (!worker_.post_call("plugin:fs|" + shared->command, shared->reply,
                         [this, shared] { return run(*shared); }))
    shared->reply(fail("the file system is shutting down"));
}

CommandResult FsFacility::run(const FacilityCall& call) {
  const std::string& command = call.command;
  FacilityArgs in("plugin:fs|" + command, call.args);

  // Every command that names a path is checked before it touches the disk.
  auto checked_path = [&]() -> std::expected<std::string, std::string> {
    auto path = in.text("path");
    if (!path) return std::unexpected(path.error());
    if (!path_allowed(call.scope, *admitted_, *path))
      return std::unexpected(forbidden_path_text(*path));
    return *path;
  };
  auto file_resource = [&]() -> std::expected<std::shared_ptr<FileResource>, std::string> {
    auto rid = in.u64("rid");
    if (!rid) return std::unexpected(rid.error());
    auto file = *rid <= std::numeric_limits<std::uint32_t>::max()
                    ? resources_->get<FileResource>(static_cast<std::uint32_t>(*rid))
                    : nullptr;
    if (!file) return std::unexpected("no open file with resource id " + std::to_string(*rid));
    return file;
  };

  if (command == "exists") {
    auto path = checked_path();
    if (!path) return fail(path.error());
    struct stat info {};
    return Json(::lstat(path->c_str(), &info) == 0);
  }
  if (command == "mkdir") {
    auto path = checked_path();
    if (!path) return fail(path.error());
    auto options = in.object_or_empty("options");
    if (!options) return fail(options.error());
    auto recursive_it = options->find("recursive");
    const bool recursive = recursive_it != options->end() && recursive_it->is_boolean() &&
                           recursive_it->get<bool>();
    auto mode_it = options->find("mode");
    const bool has_mode = mode_it != options->end() && mode_it->is_number_unsigned();
    const auto mode = has_mode ? static_cast<mode_t>(*net::json_u64(*mode_it) & 07777) : 0777;
    if (recursive) {
      std::error_code error;
      stdfs::create_directories(*path, error);
      if (error) return fail("failed to create folder " + *path + ": " + error.message());
      if (has_mode && ::chmod(path->c_str(), mode) != 0) return fail(os_error("create folder", *path));
    } else if (::mkdir(path->c_str(), mode) != 0) {
      return fail(os_error("create folder", *path));
    }
    return Json(nullptr);
  }
  if (command == "open") {
    auto path = checked_path();
    if (!path) return fail(path.error());
    auto options = open_options(in, false);
    if (!options) return fail(options.error());
    auto file = open_file("open", *path, open_request(*options));
    if (!file) return fail(file.error());
    return Json(resources_->add(std::make_shared<FileResource>(std::move(*file))));
  }
  if (command == "read") {
    auto file = file_resource();
    if (!file) return fail(file.error());
    auto len = in.u64("len");
    if (!len) return fail(len.error());
    // Up to `len` bytes, and never more than a whole read may answer: a shorter read is an answer
    // the caller expects anyway.
    std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(*len, kMaxWholeRead)), '\0');
    auto n = (*file)->file().read_some(buffer.data(), buffer.size());
    if (!n) return fail(std::string("failed to read the file: ") + std::strerror(n.error()));
    buffer.resize(*n);
    return Json(base64_encode(buffer));
  }
  if (command == "write") {
    auto file = file_resource();
    if (!file) return fail(file.error());
    auto data = in.text("data");
    if (!data) return fail(data.error());
    auto bytes = base64_decode(*data);
    if (!bytes) return fail(in.invalid("data", "not Base64 text"));
    if (auto written = write_all((*file)->file(), *bytes, "the file"); !written) return fail(written.error());
    return Json(bytes->size());
  }
  if (command == "read_file" || command == "read_text_file") {
    auto path = checked_path();
    if (!path) return fail(path.error());
    auto bytes = read_whole(*path);
    if (!bytes) return fail(bytes.error());
    if (command == "read_file") return Json(base64_encode(*bytes));
    // Text that is UTF-8 already becomes the answer as it is, without a second copy.
    if (net::is_utf8(*bytes)) return Json(std::move(*bytes));
    return Json(net::lossy_utf8(*bytes));
  }
  if (command == "read_text_file_lines") {
    auto path = checked_path();
    if (!path) return fail(path.error());
    auto file = open_file("open", *path);
    if (!file) return fail(file.error());
    return Json(resources_->add(std::make_shared<LineReader>(std::move(*file), *path)));
  }
  if (command == "read_text_file_lines_next") {
    auto rid = in.u64("rid");
    if (!rid) return fail(rid.error());
    const auto id = static_cast<std::uint32_t>(*rid);
    auto reader = *rid <= std::numeric_limits<std::uint32_t>::max() ? resources_->get<LineReader>(id) : nullptr;
    if (!reader) return fail("no line reader with resource id " + std::to_string(*rid));
    auto line = reader->next();
    // The end closes the reader, and so does a line that cannot be read.
    if (!line || !*line) resources_->close(id);
    if (!line) return fail(line.error());
    if (!*line) return Json(nullptr);
    return Json(net::lossy_utf8(**line));
  }
  if (command == "write_file" || command == "write_text_file") {
    auto path = checked_path();
    if (!path) return fail(path.error());
    auto options = open_options(in, true);
    if (!options) return fail(options.error());
    std::string bytes;
    if (command == "write_file") {
      auto data = in.text("data");
      if (!data) return fail(data.error());
      auto decoded = base64_decode(*data);
      if (!decoded) return fail(in.invalid("data", "not Base64 text"));
      bytes = std::move(*decoded);
    } else {
      auto contents = in.text("contents");
      if (!contents) return fail(contents.error());
      bytes = std::move(*contents);
    }
    if (auto written = write_whole(*path, bytes, *options); !written) return fail(written.error());
    return Json(nullptr);
  }
  if (command == "read_dir") {
    auto path = checked_path();
    if (!path) return fail(path.error());
    std::error_code error;
    stdfs::directory_iterator it(*path, error), end;
    if (error) return fail("failed to read folder " + *path + ": " + error.message());
    Json entries = Json::array();
    for (; it != end; it.increment(error)) {
      if (error) return fail("failed to read folder " + *path + ": " + error.message());
      if (entries.size() == kMaxFolderEntries)
        return fail("failed to read folder " + *path + ": it holds more than " +
                    std::to_string(kMaxFolderEntries) + " entries");
      const auto status = it->symlink_status(error);
      entries.push_back({{"name", net::lossy_utf8(it->path().filename().string())},
                         {"isDirectory", it->is_directory(error)},
                         {"isFile", it->is_regular_file(error)},
                         {"isSymlink", stdfs::is_symlink(status)}});
    }
    return entries;
  }
  return fail("Command plugin:fs|" + command + " not found");
}

}  // namespace kestrava::shell::fs
