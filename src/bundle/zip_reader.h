#pragma once
// The bundle's zip archive, read through libzip over one open file. Entries compressed with
// methods libzip cannot decode here (LZMA 14, Zstandard 93, XZ 95) are read raw and decoded by
// liblzma or libzstd, with the CRC checked at the end.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct zip;

namespace kestrava::bundle {

// What the archive read from the file, for measuring that only the directory and the scanned
// entries are touched.
struct ReadStats {
  std::uint64_t bytes_read = 0;
  std::uint64_t read_calls = 0;
};

// Yields an entry's uncompressed bytes.
class EntryReader {
 public:
  virtual ~EntryReader() = default;
  // Reads up to `size` bytes: the count, 0 at the end of the entry, or an error text when the
  // data cannot be read further (damaged data, a checksum mismatch at the end).
  virtual std::expected<std::size_t, std::string> read(char* buffer, std::size_t size) = 0;
};

struct ZipEntry {
  std::string name;
  std::unique_ptr<EntryReader> reader;
};

// What one archive may cost. A real bundle holds thousands to tens of thousands of entries, and
// entries whose data do not overlap hold at most the file's size of compressed data together.
inline constexpr std::uint64_t kMaxEntries = 200'000;
// A real archive ends in one end record. libzip reads the directory of every end record in its
// last 64 KiB, and every local header once more for each after the first; an archive whose end
// holds more is refused before any directory is read.
inline constexpr std::size_t kMaxEndRecords = 8;

struct ArchiveLimits {
  // An archive listing more entries is refused before its directory is read.
  std::uint64_t max_entries = kMaxEntries;
  // Compressed bytes the entry readers may read over all entries; unset for the file's size.
  std::optional<std::uint64_t> max_compressed_bytes;
};

struct ZipOpenError {
  enum class Kind { file, archive } kind;
  std::string text;  // the operating system's or the zip reader's text
};

class ZipArchive {
 public:
  // Opens the file for reading, then as a zip archive (its end record, also in the ZIP64 form,
  // and its central directory). Before libzip reads anything, reads each directory an end record
  // names as libzip would, and refuses an archive ending in over kMaxEndRecords end records, one
  // whose end records name more than one directory, one whose directory holds over
  // `limits.max_entries` entries, and one whose entries share a local header or overlap in the
  // file (header, name, extra field and data): each would be read again. libzip is then shown
  // only the first end record of the directory checked.
  static std::expected<ZipArchive, ZipOpenError> open(const std::string& path,
                                                      ReadStats* stats = nullptr,
                                                      const ArchiveLimits& limits = {});

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  std::uint64_t entry_count() const;
  // The entry's name as text (UTF-8, or CP437 converted when the name is not UTF-8).
  std::expected<std::string, std::string> entry_name(std::uint64_t index);
  // Opens the entry at `index` (in central-directory order): reads its local header and prepares
  // its decoder. Fails with the zip reader's text for an unsupported method, an encrypted entry
  // or a damaged header. Readers must be destroyed before the archive.
  std::expected<ZipEntry, std::string> open_entry(std::uint64_t index);
  // True once the entry readers have read all the compressed data the limits allow; every read
  // of entry data fails from then on.
  bool compressed_bytes_spent() const;

 private:
  struct FileSource;
  ZipArchive(std::unique_ptr<FileSource> source, zip* archive);
  std::string archive_error();

  std::unique_ptr<FileSource> source_;
  zip* archive_ = nullptr;
};

}  // namespace kestrava::bundle
