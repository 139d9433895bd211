#include "bundle/zip_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "bundle/manifest_scan.h"
#include "bundle/raw_decoders.h"
#include "net/local_file.h"

namespace kestrava::bundle {

// libzip reads the archive through this source: plain positioned reads on the open file, counted.
struct ZipArchive::FileSource {
  int fd = -1;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  zip_error_t error{};
  ReadStats* stats = nullptr;

  FileSource() { zip_error_init(&error); }
  ~FileSource() {
    zip_error_fini(&error);
    if (fd >= 0) ::close(fd);
  }

  static zip_int64_t callback(void* user, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* self = static_cast<FileSource*>(user);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        self->position = 0;
        return 0;
      case ZIP_SOURCE_READ:
        return self->read(static_cast<char*>(data), length);
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = self->size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(*st);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->error, data, length);
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t target =
            zip_source_seek_compute_offset(self->position, self->size, data, length, &self->error);
        if (target < 0) return -1;
        self->position = static_cast<std::uint64_t>(target);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(self->position);
      case ZIP_SOURCE_FREE:
        return 0;  // owned by the ZipArchive
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  zip_int64_t read(char* data, zip_uint64_t length) {
    if (position >= size) return 0;
    length = std::min<zip_uint64_t>(length, size - position);
    const zip_int64_t done = read_at(position, data, length);
    if (done < 0) {
      zip_error_set(&error, ZIP_ER_READ, errno);
      return -1;
    }
    position += static_cast<std::uint64_t>(done);
    return done;
  }

  // Up to `length` bytes at `offset` (fewer at the end of the file), or -1 with errno set; the
  // position libzip keeps is left alone.
  zip_int64_t read_at(std::uint64_t offset, char* data, std::uint64_t length) {
    std::size_t done = 0;
    while (done < length) {
      const ssize_t got = ::pread(fd, data + done, length - done, static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (stats) {
      stats->bytes_read += done;
      ++stats->read_calls;
    }
    return static_cast<zip_int64_t>(done);
  }
};

namespace {

std::string file_error_text(zip_file_t* file) { return zip_file_strerror(file); }

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(le16(p)) | static_cast<std::uint32_t>(le16(p + 2)) << 16;
}
std::uint64_t le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralSize = 46;

// Reads consecutive records of a file region through one buffer, so that a directory of many
// entries costs a few reads.
class RegionReader {
 public:
  using ReadAt = std::function<zip_int64_t(std::uint64_t, char*, std::uint64_t)>;
  RegionReader(ReadAt read_at, std::uint64_t begin, std::uint64_t end)
      : read_at_(std::move(read_at)), begin_(begin), end_(end) {}

  // `length` bytes at `offset`, or null when they are not all inside the region or unreadable.
  // Valid until the next call.
  const unsigned char* at(std::uint64_t offset, std::size_t length) {
    if (offset < begin_ || offset > end_ || length > end_ - offset) return nullptr;
    static constexpr unsigned char kNothing = 0;
    if (length == 0) return &kNothing;
    if (offset < start_ || offset + length > start_ + buffer_.size()) {
      const std::uint64_t wanted = std::min<std::uint64_t>(std::max(length, kChunk), end_ - offset);
      buffer_.resize(static_cast<std::size_t>(wanted));
      const zip_int64_t got = read_at_(offset, buffer_.data(), wanted);
      if (got < 0 || static_cast<std::uint64_t>(got) < length) {
        buffer_.clear();
        return nullptr;
      }
      buffer_.resize(static_cast<std::size_t>(got));
      start_ = offset;
    }
    return reinterpret_cast<const unsigned char*>(buffer_.data()) + (offset - start_);
  }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  ReadAt read_at_;
  std::uint64_t begin_, end_;
  std::uint64_t start_ = 0;
  std::vector<char> buffer_;
};

// The local-header offset of each central-directory record, in directory order, read from the
// file's own end record (also in the ZIP64 form) and directory. Nothing when the records cannot be
// read, or when their count or names differ from what libzip read from `archive`.
std::optional<std::vector<std::uint64_t>> local_header_offsets(const RegionReader::ReadAt& read_at,
                                                               std::uint64_t file_size,
                                                               zip_t* archive) {
  if (file_size < kEndSize) return std::nullopt;
  // The end record is the last one in the final 64 KiB (its comment's largest length) whose
  // comment reaches the end of the file.
  const std::uint64_t tail_start = file_size - std::min<std::uint64_t>(file_size, kEndSize + 0xFFFF);
  RegionReader tail(read_at, tail_start, file_size);
  const unsigned char* tail_bytes = tail.at(tail_start, static_cast<std::size_t>(file_size - tail_start));
  if (tail_bytes == nullptr) return std::nullopt;
  std::optional<std::uint64_t> end_at;
  for (std::uint64_t at = file_size - kEndSize + 1; at-- > tail_start;) {
    const unsigned char* p = tail_bytes + (at - tail_start);
    if (le32(p) == kEndSignature && at + kEndSize + le16(p + 20) == file_size) {
      end_at = at;
      break;
    }
  }
  if (!end_at) return std::nullopt;
  const unsigned char* end = tail_bytes + (*end_at - tail_start);
  std::uint64_t count = le16(end + 10);
  std::uint64_t directory_size = le32(end + 12);
  std::uint64_t directory_offset = le32(end + 16);
  if (*end_at >= tail_start + kZip64LocatorSize &&
      le32(end - kZip64LocatorSize) == kZip64LocatorSignature) {
    const std::uint64_t record_at = le64(end - kZip64LocatorSize + 8);
    RegionReader record(read_at, 0, file_size);
    const unsigned char* zip64 = record.at(record_at, kZip64EndSize);
    if (zip64 == nullptr || le32(zip64) != kZip64EndSignature) return std::nullopt;
    count = le64(zip64 + 32);
    directory_size = le64(zip64 + 40);
    directory_offset = le64(zip64 + 48);
  }
  const zip_int64_t libzip_count = zip_get_num_entries(archive, 0);
  if (libzip_count < 0 || count != static_cast<std::uint64_t>(libzip_count) ||
      directory_offset > file_size ||
      directory_size > file_size - directory_offset)
    return std::nullopt;

  std::vector<std::uint64_t> offsets;
  offsets.reserve(static_cast<std::size_t>(count));
  RegionReader directory(read_at, directory_offset, directory_offset + directory_size);
  std::uint64_t at = directory_offset;
  for (std::uint64_t i = 0; i < count; ++i) {
    const unsigned char* fixed = directory.at(at, kCentralSize);
    if (fixed == nullptr || le32(fixed) != kCentralSignature) return std::nullopt;
    const std::uint32_t compressed_size = le32(fixed + 20);
    const std::uint32_t size = le32(fixed + 24);
    const std::size_t name_length = le16(fixed + 28);
    const std::size_t extra_length = le16(fixed + 30);
    const std::size_t comment_length = le16(fixed + 32);
    std::uint64_t offset = le32(fixed + 42);
    if (offset == 0xFFFFFFFFu) {
      // The ZIP64 extra field holds, in this order, the 64-bit values of those of the size,
      // compressed size and offset that read 0xFFFFFFFF here.
      const unsigned char* extra = directory.at(at + kCentralSize + name_length, extra_length);
      if (extra == nullptr) return std::nullopt;
      std::optional<std::uint64_t> wide;
      for (std::size_t pos = 0; pos + 4 <= extra_length && !wide;) {
        const std::uint16_t id = le16(extra + pos);
        const std::size_t length = le16(extra + pos + 2);
        if (pos + 4 + length > extra_length) break;
        if (id == 0x0001) {
          std::size_t field = (size == 0xFFFFFFFFu ? 8 : 0) + (compressed_size == 0xFFFFFFFFu ? 8 : 0);
          if (field + 8 <= length) wide = le64(extra + pos + 4 + field);
          else break;
        }
        pos += 4 + length;
      }
      if (!wide) return std::nullopt;
      offset = *wide;
    }
    const unsigned char* name = directory.at(at + kCentralSize, name_length);
    const char* libzip_name = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
    if (name == nullptr || libzip_name == nullptr ||
        std::string_view(reinterpret_cast<const char*>(name), name_length) != libzip_name)
      return std::nullopt;
    offsets.push_back(offset);
    at += kCentralSize + name_length + extra_length + comment_length;
  }
  return offsets;
}

// "entries 3 and 7 share one local header" for the first two records that point at one local
// entry, nothing when every record has its own.
std::optional<std::string> shared_local_header(const std::vector<std::uint64_t>& offsets) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> by_offset;  // offset, index
  by_offset.reserve(offsets.size());
  for (std::uint64_t i = 0; i < offsets.size(); ++i) by_offset.emplace_back(offsets[i], i);
  std::sort(by_offset.begin(), by_offset.end());
  std::optional<std::pair<std::uint64_t, std::uint64_t>> first;
  for (std::size_t i = 1; i < by_offset.size(); ++i) {
    if (by_offset[i].first != by_offset[i - 1].first) continue;
    const std::pair pair{by_offset[i - 1].second, by_offset[i].second};
    if (!first || pair.second < first->second) first = pair;
  }
  if (!first) return std::nullopt;
  return "entries " + std::to_string(first->first) + " and " + std::to_string(first->second) +
         " share one local header";
}

class LibzipEntryReader final : public EntryReader {
 public:
  explicit LibzipEntryReader(zip_file_t* file) : file_(file) {}
  ~LibzipEntryReader() override { zip_fclose(file_); }

  std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) override {
    const zip_int64_t got = zip_fread(file_, buffer, size);
    if (got < 0) return std::unexpected(file_error_text(file_));
    return static_cast<std::size_t>(got);
  }

 private:
  zip_file_t* file_;
};

// Reads the entry's compressed bytes through libzip and decodes them here. The decoder is made on
// the first read, so entries that are only opened cost nothing beyond their local header.
class RawEntryReader final : public EntryReader {
 public:
  RawEntryReader(zip_file_t* file, std::uint16_t method, std::uint32_t crc,
                 std::uint64_t uncompressed_size)
      : file_(file), method_(method), expected_crc_(crc), uncompressed_size_(uncompressed_size) {}
  ~RawEntryReader() override { zip_fclose(file_); }

  std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) override {
    if (!error_.empty()) return std::unexpected(error_);
    if (ended_ || size == 0) return 0;
    if (!decoder_ && !start()) return std::unexpected(error_);

    std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(buffer), size);
    const std::size_t wanted = out.size();
    while (!out.empty()) {
      if (pending_.empty() && !input_finished_) {
        const zip_int64_t got = zip_fread(file_, input_.data(), input_.size());
        if (got < 0) {
          error_ = file_error_text(file_);
          break;
        }
        if (got == 0) input_finished_ = true;
        pending_ = std::span<const std::uint8_t>(input_.data(), static_cast<std::size_t>(got));
      }
      const auto status = decoder_->decode(pending_, out, input_finished_);
      if (status == RawDecoder::Status::error) {
        error_ = decoder_->error_text();
        break;
      }
      if (status == RawDecoder::Status::end) {
        ended_ = true;
        break;
      }
    }
    const std::size_t produced = wanted - out.size();
    crc_ = static_cast<std::uint32_t>(
        crc32(crc_, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(produced)));
    if (ended_ && crc_ != expected_crc_) {
      zip_error_t crc_error;
      zip_error_init_with_code(&crc_error, ZIP_ER_CRC);
      error_ = zip_error_strerror(&crc_error);
      zip_error_fini(&crc_error);
      ended_ = false;
    }
    if (produced > 0) return produced;  // an error, if any, is reported by the next read
    if (!error_.empty()) return std::unexpected(error_);
    return 0;
  }

 private:
  bool start() {
    std::vector<std::uint8_t> header(raw_header_size(method_));
    if (!header.empty()) {
      const zip_int64_t got = zip_fread(file_, header.data(), header.size());
      if (got < 0) {
        error_ = file_error_text(file_);
        return false;
      }
      if (static_cast<std::size_t>(got) != header.size()) {
        error_ = "compressed data cut short";
        return false;
      }
    }
    decoder_ = make_raw_decoder(method_, header, uncompressed_size_, kMaxManifestEntryBytes, error_);
    return decoder_ != nullptr;
  }

  zip_file_t* file_;
  std::uint16_t method_;
  std::uint32_t expected_crc_;
  std::uint64_t uncompressed_size_;
  std::unique_ptr<RawDecoder> decoder_;
  std::array<std::uint8_t, 64 * 1024> input_{};
  std::span<const std::uint8_t> pending_;
  bool input_finished_ = false;
  bool ended_ = false;
  std::uint32_t crc_ = 0;
  std::string error_;
};

}  // namespace

std::expected<ZipArchive, ZipOpenError> ZipArchive::open(const std::string& path,
                                                         ReadStats* stats) {
  auto source = std::make_unique<FileSource>();
  source->stats = stats;
  auto file = net::open_regular_file(path, O_RDONLY);
  if (!file) return std::unexpected(ZipOpenError{ZipOpenError::Kind::file, std::move(file.error().text)});
  source->size = file->size();
  source->fd = file->release();

  zip_error_t error;
  zip_error_init(&error);
  auto fail_archive = [&](int code) {
    if (code != 0) zip_error_set(&error, code, 0);
    ZipOpenError failure{ZipOpenError::Kind::archive, zip_error_strerror(&error)};
    zip_error_fini(&error);
    return std::unexpected(std::move(failure));
  };
  // libzip takes an empty file for an empty archive; it is not a zip file at all.
  if (source->size == 0) return fail_archive(ZIP_ER_NOZIP);

  zip_source_t* zip_source = zip_source_function_create(&FileSource::callback, source.get(), &error);
  if (zip_source == nullptr) return fail_archive(0);
  zip_t* archive = zip_open_from_source(zip_source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    zip_source_free(zip_source);
    return fail_archive(0);
  }
  zip_error_fini(&error);

  // Several directory records pointing at one local entry would each be read in full again.
  FileSource* file_source = source.get();
  const auto offsets = local_header_offsets(
      [file_source](std::uint64_t offset, char* data, std::uint64_t length) {
        return file_source->read_at(offset, data, length);
      },
      file_source->size, archive);
  if (offsets) {
    if (auto shared = shared_local_header(*offsets)) {
      zip_discard(archive);
      return std::unexpected(ZipOpenError{ZipOpenError::Kind::archive, std::move(*shared)});
    }
  }
  return ZipArchive(std::move(source), archive);
}

ZipArchive::ZipArchive(std::unique_ptr<FileSource> source, zip* archive)
    : source_(std::move(source)), archive_(archive) {}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : source_(std::move(other.source_)), archive_(other.archive_) {
  other.archive_ = nullptr;
}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
  if (this != &other) {
    if (archive_) zip_discard(archive_);
    source_ = std::move(other.source_);
    archive_ = other.archive_;
    other.archive_ = nullptr;
  }
  return *this;
}

ZipArchive::~ZipArchive() {
  if (archive_) zip_discard(archive_);
}

std::string ZipArchive::archive_error() {
  std::string text = zip_error_strerror(zip_get_error(archive_));
  zip_error_clear(archive_);
  return text;
}

std::uint64_t ZipArchive::entry_count() const {
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

std::expected<std::string, std::string> ZipArchive::entry_name(std::uint64_t index) {
  const char* name = zip_get_name(archive_, index, ZIP_FL_ENC_GUESS);
  if (name == nullptr) return std::unexpected(archive_error());
  return std::string(name);
}

std::expected<ZipEntry, std::string> ZipArchive::open_entry(std::uint64_t index) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, index, 0, &st) != 0) return std::unexpected(archive_error());

  const bool raw = (st.valid & ZIP_STAT_COMP_METHOD) != 0 &&
                   !zip_compression_method_supported(st.comp_method, 0) &&
                   is_raw_decoded_method(st.comp_method);
  zip_file_t* file = zip_fopen_index(archive_, index, raw ? ZIP_FL_COMPRESSED : 0);
  if (file == nullptr) return std::unexpected(archive_error());

  ZipEntry entry;
  if (raw) {
    entry.reader = std::make_unique<RawEntryReader>(
        file, st.comp_method, (st.valid & ZIP_STAT_CRC) ? st.crc : 0,
        (st.valid & ZIP_STAT_SIZE) ? st.size : UINT64_MAX);
  } else {
    entry.reader = std::make_unique<LibzipEntryReader>(file);
  }
  auto name = entry_name(index);
  if (!name) return std::unexpected(name.error());
  entry.name = std::move(*name);
  return entry;
}

}  // namespace kestrava::bundle
