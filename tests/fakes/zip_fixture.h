#pragma once
// Writes zip files for the bundle tests and benchmarks: every compression method the analysis
// reads (stored, deflate, bzip2, LZMA, Zstandard, XZ), ZIP64 records, and damaged variants.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::fixtures {

inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflate = 8;
inline constexpr std::uint16_t kBzip2 = 12;
inline constexpr std::uint16_t kLzma = 14;
inline constexpr std::uint16_t kZstd = 93;
inline constexpr std::uint16_t kXz = 95;

struct ZipFixtureEntry {
  std::string name;
  std::string data;  // the uncompressed content
  std::uint16_t method = kStored;
  // Written as the entry's data instead of `data` compressed with `method` (any method number,
  // damaged streams, precomputed bombs).
  std::optional<std::string> compressed;
  std::optional<std::uint32_t> crc;                // instead of the CRC of `data`
  std::optional<std::uint64_t> uncompressed_size;  // instead of the size of `data`
  bool encrypted = false;                          // general-purpose bit 0, data left as it is
  bool lzma_end_marker = true;                     // LZMA streams with or without end marker
  // Written as a directory record only, named `name`, pointing at the local entry of the earlier
  // entry with this index: several records sharing one local entry.
  std::optional<std::size_t> same_local_as;
};

struct ZipFixtureOptions {
  bool zip64 = false;              // ZIP64 extra fields and end records for every entry
  std::uint16_t disk_number = 0;   // non-zero claims a multi-disk archive
  bool reverse_directory = false;  // central directory lists the entries last to first
};

// `data` compressed as a zip entry of `method` stores it (LZMA with its 9-byte header).
std::string compress_for_zip(std::uint16_t method, std::string_view data,
                             bool lzma_end_marker = true);

// Streams entries into `out`; finish() writes the central directory and end records.
class ZipFixtureWriter {
 public:
  explicit ZipFixtureWriter(std::ostream& out, ZipFixtureOptions options = {});
  void add(const ZipFixtureEntry& entry);
  void finish();

 private:
  struct Central {
    std::string name;
    std::uint16_t flags, method;
    std::uint32_t crc;
    std::uint64_t compressed_size, size, offset;
  };
  void put16(std::uint16_t v);
  void put32(std::uint32_t v);
  void put64(std::uint64_t v);
  void put(std::string_view bytes);
  // The fields a local header and its central directory record share, from "version needed"
  // to the extra field's length.
  void put_shared_fields(const Central& c, std::uint16_t extra_length);

  std::ostream& out_;
  ZipFixtureOptions options_;
  std::uint64_t offset_ = 0;
  std::vector<Central> central_;
};

// An entry of `data` compressed with `method`.
ZipFixtureEntry zip_entry(std::string name, std::string data, std::uint16_t method = kStored);

std::string make_zip(const std::vector<ZipFixtureEntry>& entries, ZipFixtureOptions options = {});
void write_zip_file(const std::filesystem::path& path, const std::vector<ZipFixtureEntry>& entries,
                    ZipFixtureOptions options = {});

// A deflate stream of prefix + `repeats` copies of `block` + suffix, built without compressing
// the whole: each block is flushed so that its compressed form can simply be repeated.
struct DeflateBomb {
  std::string compressed;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
};
DeflateBomb deflate_bomb(std::string_view prefix, std::string_view block, std::uint64_t repeats,
                         std::string_view suffix);

// A zip entry carrying a precomputed deflate stream.
ZipFixtureEntry bomb_entry(std::string name, const DeflateBomb& bomb);

// A directory record `name` for the local entry of the entry at `index`.
ZipFixtureEntry alias_entry(std::string name, std::size_t index);

// Local headers 30 bytes apart, one per name and each without a name of its own, whose extra
// fields land all their data on one deflate stream after them: `empty_blocks` empty stored
// blocks (5 bytes each) and a last block holding `byte`. The directory lists them under `names`.
void write_overlapping_zip(const std::filesystem::path& path, const std::vector<std::string>& names,
                           std::uint64_t empty_blocks, char byte);

// `count` empty stored entries named "e" and a 7-digit number, written as they go (nothing is
// held per entry). With ZIP64 records, or in the plain form, whose end record holds the count
// modulo 65,536 and whose offsets must fit 32 bits.
void write_empty_entries_zip(const std::filesystem::path& path, std::uint64_t count,
                             bool zip64 = true);

// The fields of a plain end-of-central-directory record (22 bytes, no comment of its own unless
// `comment_length` says so).
struct EndRecordFields {
  std::uint16_t entries = 0;  // on this disk and in all
  std::uint32_t directory_size = 0;
  std::uint32_t directory_offset = 0;
  std::uint16_t comment_length = 0;
};
std::string end_record(const EndRecordFields& fields);
// A ZIP64 end-record locator (20 bytes) naming a ZIP64 end record at `record_offset`.
std::string zip64_locator(std::uint64_t record_offset);

// Appends `bytes` to the file, `copies` times.
void append_to_file(const std::filesystem::path& path, std::string_view bytes,
                    std::uint64_t copies = 1);
// The file's last `count` bytes (its end record, for count 22).
std::string file_tail(const std::filesystem::path& path, std::size_t count);

// Two stored entries, the second's whole local entry (header, name, data) standing inside the
// first's name, extra field or data. The directory lists them as `first_name` and
// `second_name`; the first's data is `first_data`, then the second's local entry when `inside`
// is data.
enum class NestedIn { name, extra_field, data };
std::string nested_local_zip(NestedIn inside, const std::string& first_name,
                             const std::string& first_data, const std::string& second_name,
                             const std::string& second_data);

}  // namespace kestrava::fixtures
