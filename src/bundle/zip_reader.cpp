#include "bundle/zip_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <array>
#include <cerrno>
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
    std::size_t done = 0;
    while (done < length) {
      const ssize_t got = ::pread(fd, data + done, length - done,
                                  static_cast<off_t>(position + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        zip_error_set(&error, ZIP_ER_READ, errno);
        return -1;
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    position += done;
    if (stats) {
      stats->bytes_read += done;
      ++stats->read_calls;
    }
    return static_cast<zip_int64_t>(done);
  }
};

namespace {

std::string file_error_text(zip_file_t* file) { return zip_file_strerror(file); }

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
