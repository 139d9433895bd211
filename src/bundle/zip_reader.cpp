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
namespace {

// The compressed bytes the entry readers may still read. Only reads made while `reading` is set
// count: those of entry data, never the directory's or the local headers'.
struct DataBudget {
  std::uint64_t left = 0;
  bool reading = false;
  bool spent = false;
};

// Marks the reads made while it lives as entry data.
class DataRead {
 public:
  explicit DataRead(DataBudget& budget) : budget_(budget) { budget_.reading = true; }
  ~DataRead() { budget_.reading = false; }
  DataRead(const DataRead&) = delete;
  DataRead& operator=(const DataRead&) = delete;

 private:
  DataBudget& budget_;
};

}  // namespace

// libzip reads the archive through this source: plain positioned reads on the open file, counted.
struct ZipArchive::FileSource {
  int fd = -1;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  zip_error_t error{};
  ReadStats* stats = nullptr;
  DataBudget budget;
  // While libzip opens the archive it reads the directory record by record, a few small reads
  // each (and each local header too when the end holds several end records): those are served
  // from one buffer read ahead. Set only while it opens, so that opening an entry later reads
  // its local header alone.
  bool read_ahead = false;
  std::vector<char> ahead;
  std::uint64_t ahead_start = 0;
  // End records libzip is not to see while it opens the archive: their signatures read as zeros,
  // so that it takes the one directory checked and compares no others (each comparison reads
  // every local header).
  std::vector<std::uint64_t> hidden_end_records;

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
    if (budget.reading) {
      if (budget.left == 0) {
        budget.spent = true;
        zip_error_set(&error, ZIP_ER_READ, EFBIG);
        return -1;
      }
      length = std::min<zip_uint64_t>(length, budget.left);
    }
    const zip_int64_t done = read_ahead && !budget.reading ? read_buffered(data, length)
                                                           : read_at(position, data, length);
    if (done < 0) {
      zip_error_set(&error, ZIP_ER_READ, errno);
      return -1;
    }
    if (read_ahead && !budget.reading) hide_end_records(data, static_cast<std::uint64_t>(done));
    position += static_cast<std::uint64_t>(done);
    if (budget.reading) budget.left -= static_cast<std::uint64_t>(done);
    return done;
  }

  // Blanks the hidden signatures among the `length` bytes just read at the position.
  void hide_end_records(char* data, std::uint64_t length) const {
    for (const std::uint64_t at : hidden_end_records) {
      for (std::uint64_t byte = at; byte < at + 4; ++byte)
        if (byte >= position && byte - position < length) data[byte - position] = 0;
    }
  }

  // Up to `length` bytes at the position, through the read-ahead buffer; -1 with errno set.
  zip_int64_t read_buffered(char* data, std::uint64_t length) {
    static constexpr std::uint64_t kAhead = 64 * 1024;
    if (length >= kAhead) return read_at(position, data, length);
    if (position < ahead_start || position + length > ahead_start + ahead.size()) {
      ahead.resize(static_cast<std::size_t>(std::min(kAhead, size - position)));
      const zip_int64_t got = read_at(position, ahead.data(), ahead.size());
      if (got < 0) {
        ahead.clear();
        return -1;
      }
      ahead.resize(static_cast<std::size_t>(got));
      ahead_start = position;
    }
    const std::uint64_t available = ahead_start + ahead.size() - position;
    const std::uint64_t done = std::min(length, available);
    std::copy_n(ahead.data() + (position - ahead_start), done, data);
    return static_cast<zip_int64_t>(done);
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

// What libzip reads of the file's end: the largest end record comment, the end record and a ZIP64
// locator before it. It takes each end-record signature in there for a directory it may use,
// from the first byte on which a locator still fits before it (all of a shorter file).
constexpr std::size_t kTailSize = kZip64LocatorSize + kEndSize + 0xFFFF;

// One end record of the tail as libzip reads it: the values of its ZIP64 record when a ZIP64
// locator stands before it, the plain ones otherwise.
struct EndRecord {
  bool zip64 = false;
  std::uint64_t count = 0;
  std::uint64_t directory_offset = 0;
  std::uint64_t directory_size = 0;
  bool operator==(const EndRecord&) const = default;
};

struct TailRecords {
  std::uint64_t signatures = 0;  // end-record signatures in the tail
  std::vector<EndRecord> records;  // those libzip can read, when there are at most `max`
  std::vector<std::uint64_t> offsets;  // where each of `records` stands in the file
};

// The end records of the tail, in file order, when it holds at most `max` signatures. A ZIP64
// record that cannot be read, or whose two counts differ, makes libzip drop its end record, as
// do the two counts of a plain one that differ.
TailRecords tail_records(const RegionReader::ReadAt& read_at, std::uint64_t file_size, std::size_t max) {
  TailRecords tail;
  if (file_size < kEndSize) return tail;
  const std::uint64_t length = std::min<std::uint64_t>(file_size, kTailSize);
  const std::uint64_t tail_start = file_size - length;
  RegionReader reader(read_at, tail_start, file_size);
  const unsigned char* bytes = reader.at(tail_start, static_cast<std::size_t>(length));
  if (bytes == nullptr) return tail;
  std::vector<std::size_t> positions;
  for (std::size_t at = length == kTailSize ? kZip64LocatorSize : 0; at + kEndSize <= length; ++at) {
    if (le32(bytes + at) == kEndSignature) positions.push_back(at);
  }
  tail.signatures = positions.size();
  if (positions.size() > max) return tail;
  for (const std::size_t at : positions) {
    const unsigned char* end = bytes + at;
    if (at >= kZip64LocatorSize && le32(end - kZip64LocatorSize) == kZip64LocatorSignature) {
      std::array<unsigned char, kZip64EndSize> zip64{};
      const zip_int64_t got = read_at(le64(end - kZip64LocatorSize + 8),
                                      reinterpret_cast<char*>(zip64.data()), zip64.size());
      if (got != static_cast<zip_int64_t>(zip64.size()) || le32(zip64.data()) != kZip64EndSignature ||
          le64(zip64.data() + 24) != le64(zip64.data() + 32))
        continue;
      tail.records.push_back({true, le64(zip64.data() + 32), le64(zip64.data() + 48), le64(zip64.data() + 40)});
    } else {
      if (le16(end + 8) != le16(end + 10)) continue;
      tail.records.push_back({false, le16(end + 10), le32(end + 16), le32(end + 12)});
    }
    tail.offsets.push_back(tail_start + at);
  }
  return tail;
}

// One record of a central directory: where its local header stands, and the values libzip
// reports for the entry.
struct DirectoryRecord {
  std::uint64_t offset = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;
};

// The directory an end record names, as libzip reads it: its records fill its size exactly, and
// a plain end record's count may fall short of them by a multiple of 65,536 (a count kept to 16
// bits), which libzip allows. `records` holds the first `max_records` of them.
struct Directory {
  std::uint64_t count = 0;
  std::vector<DirectoryRecord> records;
};

// Nothing when libzip cannot read the directory: a record that is not one, or that runs past
// the directory's end, or records that do not come to the count.
std::optional<Directory> read_directory(const RegionReader::ReadAt& read_at, const EndRecord& end,
                                        std::uint64_t max_records) {
  if (end.directory_size > UINT64_MAX - end.directory_offset) return std::nullopt;
  Directory directory;
  directory.records.reserve(static_cast<std::size_t>(std::min(end.count, max_records)));
  RegionReader region(read_at, end.directory_offset, end.directory_offset + end.directory_size);
  std::uint64_t at = end.directory_offset;
  std::uint64_t left = end.directory_size;
  while (left > 0) {
    if (directory.count >= end.count && (end.zip64 || left < kCentralSize)) break;
    const unsigned char* fixed = region.at(at, kCentralSize);
    if (fixed == nullptr || le32(fixed) != kCentralSignature) return std::nullopt;
    DirectoryRecord record{le32(fixed + 42), le32(fixed + 20), le32(fixed + 24), le32(fixed + 16)};
    const std::size_t name_length = le16(fixed + 28);
    const std::size_t extra_length = le16(fixed + 30);
    const std::size_t comment_length = le16(fixed + 32);
    const std::uint64_t record_size = kCentralSize + name_length + extra_length + comment_length;
    if (record_size > left) return std::nullopt;
    if (record.size == 0xFFFFFFFFu || record.compressed_size == 0xFFFFFFFFu ||
        record.offset == 0xFFFFFFFFu) {
      // The ZIP64 extra field holds, in this order, the 64-bit values of those of the size,
      // compressed size and offset that read 0xFFFFFFFF here. Without one, they stand as read.
      const unsigned char* extra = region.at(at + kCentralSize + name_length, extra_length);
      if (extra == nullptr) return std::nullopt;
      bool found = false;
      for (std::size_t pos = 0; pos + 4 <= extra_length && !found;) {
        const std::uint16_t id = le16(extra + pos);
        const std::size_t length = le16(extra + pos + 2);
        if (pos + 4 + length > extra_length) break;
        if (id == 0x0001) {
          const unsigned char* value = extra + pos + 4;
          const unsigned char* values_end = value + length;
          for (std::uint64_t* field : {&record.size, &record.compressed_size, &record.offset}) {
            if (*field != 0xFFFFFFFFu) continue;
            if (value + 8 > values_end) return std::nullopt;
            *field = le64(value);
            value += 8;
          }
          found = true;
        }
        pos += 4 + length;
      }
    }
    if (directory.count < max_records) directory.records.push_back(record);
    ++directory.count;
    at += record_size;
    left -= record_size;
  }
  if (left > 0 || directory.count < end.count) return std::nullopt;
  if (directory.count != end.count && (end.zip64 || (directory.count - end.count) % 0x10000 != 0))
    return std::nullopt;
  return directory;
}

// Where one entry stands in the file: from its local header to the end of its data.
struct LocalRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t index = 0;
};

// "entries 3 and 7 share one local header" for the first two records that point at one local
// entry, nothing when every record has its own. `ranges` are sorted by start, then index.
std::optional<std::string> shared_local_header(const std::vector<LocalRange>& ranges) {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> first;
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    if (ranges[i].start != ranges[i - 1].start) continue;
    const std::pair pair{ranges[i - 1].index, ranges[i].index};
    if (!first || pair.second < first->second) first = pair;
  }
  if (!first) return std::nullopt;
  return "entries " + std::to_string(first->first) + " and " + std::to_string(first->second) +
         " share one local header";
}

constexpr std::size_t kLocalSize = 30;

// Sets each range's end from its local header (the name and extra field lengths there, as libzip
// reads them, and the compressed size `end` holds): the range holds the header, its name, its
// extra field and the data. Drops the entries whose header lies past the end of the file: libzip
// fails to open them. `ranges` are sorted by start.
void read_local_headers(const RegionReader::ReadAt& read_at, std::uint64_t file_size,
                        std::vector<LocalRange>& ranges) {
  const auto past_end = std::find_if(ranges.begin(), ranges.end(), [&](const LocalRange& r) {
    return file_size < kLocalSize || r.start > file_size - kLocalSize;
  });
  ranges.erase(past_end, ranges.end());
  // Headers close together are read in one go; far apart, each costs its own 30 bytes only.
  constexpr std::uint64_t kSpan = 64 * 1024;
  std::vector<char> chunk;
  for (std::size_t k = 0; k < ranges.size();) {
    const std::uint64_t first = ranges[k].start;
    std::size_t last = k;
    while (last + 1 < ranges.size() && ranges[last + 1].start + kLocalSize - first <= kSpan) ++last;
    chunk.resize(static_cast<std::size_t>(ranges[last].start + kLocalSize - first));
    const zip_int64_t got = read_at(first, chunk.data(), chunk.size());
    for (std::size_t j = k; j <= last; ++j) {
      auto& range = ranges[j];
      const std::uint64_t at = range.start - first;
      std::uint64_t header = kLocalSize;
      if (got >= 0 && at + kLocalSize <= static_cast<std::uint64_t>(got)) {
        const auto* p = reinterpret_cast<const unsigned char*>(chunk.data()) + at;
        header += le16(p + 26) + le16(p + 28);
      }
      const std::uint64_t data_start = range.start + header;
      range.end = range.end > UINT64_MAX - data_start ? UINT64_MAX : data_start + range.end;
    }
    k = last + 1;
  }
}

// "entries 3 and 7 overlap in the file" for the first two entries in file order whose local
// header and data share bytes, nothing when none do. `ranges` are sorted by start.
std::optional<std::string> overlapping_entries(const std::vector<LocalRange>& ranges) {
  for (std::size_t i = 1, furthest = 0; i < ranges.size(); ++i) {
    if (ranges[i].start < ranges[furthest].end) {
      const auto [low, high] = std::minmax(ranges[furthest].index, ranges[i].index);
      return "entries " + std::to_string(low) + " and " + std::to_string(high) +
             " overlap in the file";
    }
    if (ranges[i].end > ranges[furthest].end) furthest = i;
  }
  return std::nullopt;
}

// Why the entries of `directory` must not be read: two records share a local header, or two
// entries overlap; each would be read again.
std::optional<std::string> overlap_refusal(const RegionReader::ReadAt& read_at, std::uint64_t file_size,
                                           const Directory& directory) {
  std::vector<LocalRange> ranges;
  ranges.reserve(directory.records.size());
  for (std::uint64_t i = 0; i < directory.records.size(); ++i)
    ranges.push_back({directory.records[i].offset, directory.records[i].compressed_size, i});
  std::sort(ranges.begin(), ranges.end(), [](const LocalRange& a, const LocalRange& b) {
    return a.start != b.start ? a.start < b.start : a.index < b.index;
  });
  if (auto shared = shared_local_header(ranges)) return shared;
  read_local_headers(read_at, file_size, ranges);
  return overlapping_entries(ranges);
}

// True when the entries libzip holds are those of `directory`: their count, checksums and sizes.
bool holds_directory(zip_t* archive, const Directory& directory) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0 || static_cast<std::uint64_t>(count) != directory.count ||
      directory.records.size() != directory.count)
    return false;
  for (std::uint64_t i = 0; i < directory.count; ++i) {
    const auto& record = directory.records[i];
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, i, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0 ||
        (st.valid & ZIP_STAT_COMP_SIZE) == 0 || st.size != record.size ||
        st.comp_size != record.compressed_size ||
        ((st.valid & ZIP_STAT_CRC) != 0 && st.crc != record.crc))
      return false;
  }
  return true;
}

class LibzipEntryReader final : public EntryReader {
 public:
  LibzipEntryReader(zip_file_t* file, DataBudget& budget) : file_(file), budget_(budget) {}
  ~LibzipEntryReader() override { zip_fclose(file_); }

  std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) override {
    const DataRead reading(budget_);
    const zip_int64_t got = zip_fread(file_, buffer, size);
    if (got < 0) return std::unexpected(file_error_text(file_));
    return static_cast<std::size_t>(got);
  }

 private:
  zip_file_t* file_;
  DataBudget& budget_;
};

// Reads the entry's compressed bytes through libzip and decodes them here. The decoder is made on
// the first read, so entries that are only opened cost nothing beyond their local header.
class RawEntryReader final : public EntryReader {
 public:
  RawEntryReader(zip_file_t* file, DataBudget& budget, std::uint16_t method, std::uint32_t crc,
                 std::uint64_t uncompressed_size)
      : file_(file),
        budget_(budget),
        method_(method),
        expected_crc_(crc),
        uncompressed_size_(uncompressed_size) {}
  ~RawEntryReader() override { zip_fclose(file_); }

  std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) override {
    if (!error_.empty()) return std::unexpected(error_);
    if (ended_ || size == 0) return 0;
    if (!decoder_ && !start()) return std::unexpected(error_);

    std::span<std::uint8_t> out(reinterpret_cast<std::uint8_t*>(buffer), size);
    const std::size_t wanted = out.size();
    while (!out.empty()) {
      if (pending_.empty() && !input_finished_) {
        const DataRead reading(budget_);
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
      const DataRead reading(budget_);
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
  DataBudget& budget_;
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
                                                         ReadStats* stats,
                                                         const ArchiveLimits& limits) {
  auto source = std::make_unique<FileSource>();
  source->stats = stats;
  auto file = net::open_regular_file(path);
  if (!file) return std::unexpected(ZipOpenError{ZipOpenError::Kind::file, std::move(file.error().text)});
  source->size = file->size();
  source->fd = file->release();
  source->budget.left = limits.max_compressed_bytes.value_or(source->size);

  zip_error_t error;
  zip_error_init(&error);
  auto fail_archive = [&](int code) {
    if (code != 0) zip_error_set(&error, code, 0);
    ZipOpenError failure{ZipOpenError::Kind::archive, zip_error_strerror(&error)};
    zip_error_fini(&error);
    return std::unexpected(std::move(failure));
  };
  auto refuse = [&](std::string text) {
    zip_error_fini(&error);
    return std::unexpected(ZipOpenError{ZipOpenError::Kind::archive, std::move(text)});
  };
  auto too_many = [&](std::uint64_t count) {
    return refuse("the directory lists " + std::to_string(count) +
                  " entries; a bundle may hold at most " + std::to_string(limits.max_entries));
  };
  // libzip takes an empty file for an empty archive; it is not a zip file at all.
  if (source->size == 0) return fail_archive(ZIP_ER_NOZIP);

  FileSource* file_source = source.get();
  const RegionReader::ReadAt read_at = [file_source](std::uint64_t offset, char* data,
                                                     std::uint64_t length) {
    return file_source->read_at(offset, data, length);
  };
  // Every directory libzip may take is read and checked here, before libzip reads any: libzip
  // reads each end record's directory in full, and each local header once more for every end
  // record after the first, and holds every directory record in memory.
  const auto tail = tail_records(read_at, source->size, kMaxEndRecords);
  if (tail.signatures > kMaxEndRecords) {
    return refuse("the end of the file holds " + std::to_string(tail.signatures) +
                  " end records; a bundle may hold at most " + std::to_string(kMaxEndRecords));
  }
  for (const auto& end : tail.records) {
    if (end.count > limits.max_entries) return too_many(end.count);
  }
  std::vector<Directory> directories;
  std::optional<std::size_t> kept;  // the first end record whose directory was read
  for (std::size_t i = 0; i < tail.records.size(); ++i) {
    const auto& end = tail.records[i];
    // Copies of one end record name one directory.
    if (std::find(tail.records.begin(), tail.records.begin() + static_cast<std::ptrdiff_t>(i), end) !=
        tail.records.begin() + static_cast<std::ptrdiff_t>(i))
      continue;
    auto directory = read_directory(read_at, end, limits.max_entries);
    if (!directory) continue;
    if (directory->count > limits.max_entries) return too_many(directory->count);
    // Entries sharing local data would each be read in full again.
    if (auto overlap = overlap_refusal(read_at, source->size, *directory)) return refuse(std::move(*overlap));
    directories.push_back(std::move(*directory));
    if (!kept) kept = i;
  }
  // A bundle has one directory. libzip given several compares them all, a pass over every local
  // header for each; given copies of one end record, it needs to see only the first.
  if (directories.size() > 1) {
    return refuse("the end of the file holds end records of " + std::to_string(directories.size()) +
                  " different directories; a bundle has one");
  }
  if (kept) {
    const EndRecord& end = tail.records[*kept];
    for (std::size_t i = 0; i < tail.records.size(); ++i) {
      const std::uint64_t at = tail.offsets[i];
      // One standing inside the directory is no record libzip can use, and blanking it would
      // change what libzip reads of the directory.
      const bool in_directory = at + 4 > end.directory_offset && at < end.directory_offset + end.directory_size;
      if (i != *kept && !in_directory) source->hidden_end_records.push_back(at);
    }
  }

  zip_source_t* zip_source = zip_source_function_create(&FileSource::callback, source.get(), &error);
  if (zip_source == nullptr) return fail_archive(0);
  source->read_ahead = true;
  zip_t* archive = zip_open_from_source(zip_source, ZIP_RDONLY, &error);
  source->read_ahead = false;
  source->ahead = {};
  source->hidden_end_records.clear();
  if (archive == nullptr) {
    zip_source_free(zip_source);
    return fail_archive(0);
  }
  // libzip took one of the directories checked above; anything else was never checked.
  if (std::none_of(directories.begin(), directories.end(),
                   [&](const Directory& directory) { return holds_directory(archive, directory); })) {
    zip_discard(archive);
    return refuse("the directory read is not one its end records name");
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

bool ZipArchive::compressed_bytes_spent() const { return source_->budget.spent; }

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
        file, source_->budget, st.comp_method, (st.valid & ZIP_STAT_CRC) ? st.crc : 0,
        (st.valid & ZIP_STAT_SIZE) ? st.size : UINT64_MAX);
  } else {
    entry.reader = std::make_unique<LibzipEntryReader>(file, source_->budget);
  }
  auto name = entry_name(index);
  if (!name) return std::unexpected(name.error());
  entry.name = std::move(*name);
  return entry;
}

}  // namespace kestrava::bundle
