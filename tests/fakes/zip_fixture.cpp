/*
 * Builds zip archives byte by byte for tests. Entry data is compressed with the library matching
 * its method number (zlib raw deflate, bzip2, liblzma for LZMA and XZ, Zstandard) or taken as
 * given. ZipFixtureWriter writes each local header as the entry arrives and keeps its directory
 * fields, which finish() later turns into the central directory, the ZIP64 end record and locator
 * when asked, and the plain end record. The free functions use the little-endian Bytes helper to
 * write archives the writer cannot express: overlapping local headers, very many empty entries,
 * and entries nested inside another entry. deflate_bomb repeats one independently flushed
 * compressed block to build streams that expand enormously.
 */
#include "fakes/zip_fixture.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kestrava::fixtures {
namespace {

// All-ones 32-bit value, written in place of a size or offset whose real value lives in a ZIP64
// field, and the limit plain offsets must fit.
constexpr std::uint32_t k32 = 0xFFFFFFFFu;
// 2024-01-01 00:00 in MS-DOS form.
constexpr std::uint16_t kDosDate = ((2024 - 1980) << 9) | (1 << 5) | 1;

// Compresses in one deflate call into a buffer sized by deflateBound plus slack, so Z_FINISH must
// reach Z_STREAM_END in that call or this throws. Window bits -15 select raw deflate with no zlib
// header or trailer, the form zip entries store.
std::string deflate_raw(std::string_view data) {
  z_stream s{};
  if (deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&s, data.size()) + 16, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

std::string bzip2(std::string_view data) {
  // bzip2's documented worst-case bound: input plus 1% plus 600 bytes. `size` goes in as the
  // capacity and comes back as the bytes written, which the resize keeps. Block size 1 keeps
  // memory small, and work factor 0 means the library default.
  unsigned int size = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
  std::string out(size, '\0');
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                               static_cast<unsigned int>(data.size()), 1, 0, 0) != BZ_OK)
    throw std::runtime_error("bzip2");
  out.resize(size);
  return out;
}

// Drains an encoder that is already initialised. Each round gets a fresh 64 KiB window, and its
// output is appended until LZMA_STREAM_END; any other result but LZMA_OK throws. The stream is
// ended here, so `s` cannot be reused afterwards.
std::string lzma_code_all(lzma_stream& s, std::string_view data) {
  std::string out;
  std::string buffer(64 * 1024, '\0');
  s.next_in = reinterpret_cast<const uint8_t*>(data.data());
  s.avail_in = data.size();
  for (;;) {
    s.next_out = reinterpret_cast<uint8_t*>(buffer.data());
    s.avail_out = buffer.size();
    lzma_ret ret = lzma_code(&s, LZMA_FINISH);
    // Appended before the result is checked, so the output of the final round is kept when the
    // stream ends.
    out.append(buffer.data(), buffer.size() - s.avail_out);
    if (ret == LZMA_STREAM_END) break;
    if (ret != LZMA_OK) throw std::runtime_error("lzma_code");
  }
  lzma_end(&s);
  return out;
}

// Zip's LZMA layout: a 4-byte prefix, then the 5 property bytes, then the raw LZMA1 stream. The
// properties are encoded from the same options the encoder then uses, so a reader set up from them
// matches the stream.
std::string lzma_zip(std::string_view data, bool end_marker) {
  lzma_options_lzma options;
  lzma_lzma_preset(&options, 6);
  options.dict_size = 1u << 20;
  lzma_filter props_filter[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  uint8_t props[5];
  if (lzma_properties_encode(&props_filter[0], props) != LZMA_OK)
    throw std::runtime_error("lzma props");
  options.ext_flags = 0;
  // end_marker picks plain LZMA1 or LZMA1EXT with its extension flags cleared. add() sets
  // general-purpose bit 1 only when end_marker is true, so the header flag follows this choice.
  lzma_filter filters[2] = {{end_marker ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &options},
                            {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&s, filters) != LZMA_OK) throw std::runtime_error("lzma encoder");
  std::string out = {'\x09', '\x14', '\x05', '\x00'};  // encoder version 9.20, 5 property bytes
  out.append(reinterpret_cast<const char*>(props), 5);
  out += lzma_code_all(s, data);
  return out;
}

// Unlike lzma_zip, this yields a complete .xz container (preset 6, CRC64 check) rather than a raw
// stream with a zip prefix.
std::string xz(std::string_view data) {
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_easy_encoder(&s, 6, LZMA_CHECK_CRC64) != LZMA_OK) throw std::runtime_error("xz");
  return lzma_code_all(s, data);
}

std::string zstd(std::string_view data) {
  // ZSTD_compressBound gives a buffer large enough for any input, so the one-shot call at level 3
  // needs no retry loop.
  std::string out(ZSTD_compressBound(data.size()), '\0');
  const std::size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
  if (ZSTD_isError(size)) throw std::runtime_error("zstd");
  out.resize(size);
  return out;
}

// crc32 takes a uInt length, so input goes in pieces of at most 1 GiB; chaining the calls gives
// the same CRC as one pass.
std::uint32_t crc_of(std::string_view data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const uInt step = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(p), step);
    p += step;
    left -= step;
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace

// Method numbers without a compressor throw, so entries using them must supply their bytes in
// `compressed`. Stored data is copied unchanged.
std::string compress_for_zip(std::uint16_t method, std::string_view data, bool lzma_end_marker) {
  switch (method) {
    case kStored: return std::string(data);
    case kDeflate: return deflate_raw(data);
    case kBzip2: return bzip2(data);
    case kLzma: return lzma_zip(data, lzma_end_marker);
    case kZstd: return zstd(data);
    case kXz: return xz(data);
    default: throw std::invalid_argument("no compressor for this method");
  }
}

ZipFixtureWriter::ZipFixtureWriter(std::ostream& out, ZipFixtureOptions options)
    : out_(out), options_(options) {}

// offset_ counts every byte this writer has written. The offsets recorded in add() and finish()
// are therefore relative to where the stream stood when the writer was created.
void ZipFixtureWriter::put(std::string_view bytes) {
  out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  offset_ += bytes.size();
}
// Little-endian like every zip field; put32 and put64 build on this, low half first.
void ZipFixtureWriter::put16(std::uint16_t v) {
  const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  put(std::string_view(b, 2));
}
void ZipFixtureWriter::put32(std::uint32_t v) {
  put16(static_cast<std::uint16_t>(v & 0xFFFF));
  put16(static_cast<std::uint16_t>(v >> 16));
}
void ZipFixtureWriter::put64(std::uint64_t v) {
  put32(static_cast<std::uint32_t>(v & k32));
  put32(static_cast<std::uint32_t>(v >> 32));
}

// In ZIP64 mode, version 45 is required and both sizes become 0xFFFFFFFF, which sends readers to
// the extra field. Otherwise the 64-bit sizes are truncated to 32 bits. Every entry gets time zero
// and kDosDate.
void ZipFixtureWriter::put_shared_fields(const Central& c, std::uint16_t extra_length) {
  const bool zip64 = options_.zip64;
  put16(zip64 ? 45 : 20);  // version needed to extract
  put16(c.flags);
  put16(c.method);
  put16(0);  // time
  put16(kDosDate);
  put32(c.crc);
  put32(zip64 ? k32 : static_cast<std::uint32_t>(c.compressed_size));
  put32(zip64 ? k32 : static_cast<std::uint32_t>(c.size));
  put16(static_cast<std::uint16_t>(c.name.size()));
  put16(extra_length);
}

// Writes the local header and data at once, so entries appear in the file in the order add() is
// called, and keeps the directory fields for finish().
void ZipFixtureWriter::add(const ZipFixtureEntry& entry) {
  // An alias copies the earlier record and only renames it, so it keeps that entry's offset and
  // writes nothing. at() throws std::out_of_range for an index not yet added. Indices count every
  // earlier add() call, aliases included.
  if (entry.same_local_as) {
    Central alias = central_.at(*entry.same_local_as);
    alias.name = entry.name;
    central_.push_back(alias);
    return;
  }
  // Given bytes are written untouched, even under unknown methods; otherwise `data` is compressed
  // now.
  const std::string compressed =
      entry.compressed ? *entry.compressed
                       : compress_for_zip(entry.method, entry.data, entry.lzma_end_marker);
  Central c;
  c.name = entry.name;
  c.method = entry.method;
  c.flags = 0x0800;  // names in UTF-8
  if (entry.encrypted) c.flags |= 0x0001;
  if (entry.method == kLzma && entry.lzma_end_marker) c.flags |= 0x0002;
  // These overrides let tests write a mismatching CRC or size; by default both describe the
  // uncompressed `data`.
  c.crc = entry.crc ? *entry.crc : crc_of(entry.data);
  c.size = entry.uncompressed_size ? *entry.uncompressed_size : entry.data.size();
  c.compressed_size = compressed.size();
  // Taken before any byte of this entry is written, so it points at the local header's signature.
  c.offset = offset_;
  central_.push_back(c);

  const bool zip64 = options_.zip64;
  put32(0x04034b50);
  // ZIP64 local extra: 4 bytes of id and length plus two 8-byte sizes makes 20, uncompressed size
  // first.
  put_shared_fields(c, zip64 ? 20 : 0);
  put(c.name);
  if (zip64) {
    put16(0x0001);
    put16(16);
    put64(c.size);
    put64(c.compressed_size);
  }
  put(compressed);
}

// Must run once, after the last add(). Reversing changes only the order of the records, because
// each one carries its own offset.
void ZipFixtureWriter::finish() {
  const bool zip64 = options_.zip64;
  const std::uint64_t directory_offset = offset_;
  if (options_.reverse_directory) std::reverse(central_.begin(), central_.end());
  for (const auto& c : central_) {
    put32(0x02014b50);
    put16(0x031E);  // made on Unix, version 3.0
    // ZIP64 central extra: 4 header bytes plus uncompressed size, compressed size and local offset
    // at 8 bytes each makes 28.
    put_shared_fields(c, zip64 ? 28 : 0);
    put16(0);  // comment
    put16(0);  // disk
    put16(0);  // internal attributes
    put32(0);  // external attributes
    put32(zip64 ? k32 : static_cast<std::uint32_t>(c.offset));
    put(c.name);
    if (zip64) {
      put16(0x0001);
      put16(24);
      put64(c.size);
      put64(c.compressed_size);
      put64(c.offset);
    }
  }
  // The directory's size is measured from the bytes actually written, not computed.
  const std::uint64_t directory_size = offset_ - directory_offset;
  const std::uint64_t count = central_.size();
  // The ZIP64 end record is 56 bytes, and its size field of 44 counts what follows the signature
  // and that field. The locator then points back at the record and claims one disk in total.
  if (zip64) {
    const std::uint64_t record_offset = offset_;
    put32(0x06064b50);
    put64(44);
    put16(45);
    put16(45);
    put32(options_.disk_number);
    put32(options_.disk_number);
    put64(count);
    put64(count);
    put64(directory_size);
    put64(directory_offset);
    put32(0x07064b50);
    put32(options_.disk_number);
    put64(record_offset);
    put32(1);
  }
  // The plain end record always comes last. In ZIP64 mode its count, size and offset are saturated
  // so readers go to the ZIP64 record; the final zero is the comment length.
  put32(0x06054b50);
  put16(options_.disk_number);
  put16(options_.disk_number);
  put16(zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
  put16(zip64 ? 0xFFFF : static_cast<std::uint16_t>(count));
  put32(zip64 ? k32 : static_cast<std::uint32_t>(directory_size));
  put32(zip64 ? k32 : static_cast<std::uint32_t>(directory_offset));
  put16(0);
  out_.flush();
}

// Leaves the overrides empty, so add() compresses `data` and derives the CRC and size from it.
ZipFixtureEntry zip_entry(std::string name, std::string data, std::uint16_t method) {
  ZipFixtureEntry entry;
  entry.name = std::move(name);
  entry.data = std::move(data);
  entry.method = method;
  return entry;
}

std::string make_zip(const std::vector<ZipFixtureEntry>& entries, ZipFixtureOptions options) {
  std::ostringstream out(std::ios::binary);
  ZipFixtureWriter writer(out, options);
  for (const auto& e : entries) writer.add(e);
  writer.finish();
  // Moving the buffer out of the stream avoids copying a large archive.
  return std::move(out).str();
}

void write_zip_file(const std::filesystem::path& path, const std::vector<ZipFixtureEntry>& entries,
                    ZipFixtureOptions options) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  ZipFixtureWriter writer(out, options);
  for (const auto& e : entries) writer.add(e);
  writer.finish();
  // Checked once after finish(), whose flush surfaces buffered write failures along with any
  // earlier ones.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

DeflateBomb deflate_bomb(std::string_view prefix, std::string_view block, std::uint64_t repeats,
                         std::string_view suffix) {
  z_stream s{};
  // Level 9 and memLevel 9 make the repeated block as small as possible; raw deflate as in
  // deflate_raw.
  if (deflateInit2(&s, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // Collects output in 256 KiB rounds until a round leaves room in the buffer, which means
  // everything for this flush has been emitted. Z_BUF_ERROR is accepted because a round after an
  // exactly full buffer may have nothing left to do.
  auto run = [&](std::string_view input, int flush) {
    std::string out;
    std::string buffer(256 * 1024, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    s.avail_in = static_cast<uInt>(input.size());
    do {
      s.next_out = reinterpret_cast<Bytef*>(buffer.data());
      s.avail_out = static_cast<uInt>(buffer.size());
      const int ret = deflate(&s, flush);
      if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR)
        throw std::runtime_error("deflate");
      out.append(buffer.data(), buffer.size() - s.avail_out);
    } while (s.avail_out == 0);
    return out;
  };
  // After a full flush the compressor forgets what came before, so the block's compressed bytes
  // decode the same wherever they stand.
  DeflateBomb bomb;
  bomb.compressed = run(prefix, Z_FULL_FLUSH);
  const std::string packed_block = run(block, Z_FULL_FLUSH);
  // Reserves for all repeats up front; the 1024 bytes are slack for the suffix's final block.
  bomb.compressed.reserve(bomb.compressed.size() + packed_block.size() * repeats + 1024);
  for (std::uint64_t i = 0; i < repeats; ++i) bomb.compressed += packed_block;
  bomb.compressed += run(suffix, Z_FINISH);
  deflateEnd(&s);

  // The CRC is assembled with crc32_combine so the expanded data never has to exist. Example:
  // prefix "a", block "bc", repeats 2 and an empty suffix give size 5 and the CRC of "abcbc".
  uLong crc = crc_of(prefix);
  const uLong block_crc = crc_of(block);
  for (std::uint64_t i = 0; i < repeats; ++i)
    crc = crc32_combine(crc, block_crc, static_cast<z_off_t>(block.size()));
  crc = crc32_combine(crc, crc_of(suffix), static_cast<z_off_t>(suffix.size()));
  bomb.crc = static_cast<std::uint32_t>(crc);
  bomb.size = prefix.size() + block.size() * repeats + suffix.size();
  return bomb;
}

// Carries the precomputed stream, CRC and size and leaves `data` empty, so add() neither
// compresses nor recomputes anything.
ZipFixtureEntry bomb_entry(std::string name, const DeflateBomb& bomb) {
  ZipFixtureEntry entry;
  entry.name = std::move(name);
  entry.method = kDeflate;
  entry.compressed = bomb.compressed;
  entry.crc = bomb.crc;
  entry.uncompressed_size = bomb.size;
  return entry;
}

// The index counts entries in the order they were passed to add(), aliases included.
ZipFixtureEntry alias_entry(std::string name, std::size_t index) {
  ZipFixtureEntry entry;
  entry.name = std::move(name);
  entry.same_local_as = index;
  return entry;
}

namespace {

// Little-endian fields appended to a string.
struct Bytes {
  // Each method appends and returns *this, so fields chain in file order.
  std::string out;
  Bytes& u16(std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
    return *this;
  }
  Bytes& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v & 0xFFFF)).u16(static_cast<std::uint16_t>(v >> 16)); }
  Bytes& u64(std::uint64_t v) { return u32(static_cast<std::uint32_t>(v & k32)).u32(static_cast<std::uint32_t>(v >> 32)); }
  Bytes& put(std::string_view bytes) {
    out += bytes;
    return *this;
  }
};

void write_or_throw(std::ofstream& out, const std::filesystem::path& path) {
  // Flushing first makes buffered write errors show in the stream state before it is tested.
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

// Every local header claims the same deflate stream: compressed size stream_size, uncompressed
// size 1, and no name. Each extra length spans the headers after it, so all data begins at 30 ×
// records. With 3 names the extra lengths are 60, 30 and 0, and all point at offset 90.
void write_overlapping_zip(const std::filesystem::path& path, const std::vector<std::string>& names,
                           std::uint64_t empty_blocks, char byte) {
  constexpr std::uint64_t kLocal = 30;
  const std::uint64_t records = names.size();
  const std::string last_block = std::string("\x01\x01\x00\xFE\xFF", 5) + byte;
  // Each empty block is 5 bytes and the last one 6, so empty_blocks 2 gives 16.
  const std::uint64_t stream_size = empty_blocks * 5 + last_block.size();
  // The whole stream inflates to the single `byte`, which is what the CRC covers.
  const std::uint32_t crc = crc_of(std::string_view(&byte, 1));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  Bytes locals;
  for (std::uint64_t i = 0; i < records; ++i) {
    // Header i's extra field is the headers after it.
    locals.u32(0x04034b50).u16(20).u16(0).u16(kDeflate).u16(0).u16(kDosDate).u32(crc);
    locals.u32(static_cast<std::uint32_t>(stream_size)).u32(1).u16(0);
    locals.u16(static_cast<std::uint16_t>(kLocal * (records - 1 - i)));
  }
  out << locals.out;
  const std::string empty_block("\x00\x00\x00\xFF\xFF", 5);
  std::string chunk;
  // A 1,000,000-byte chunk is built once and written repeatedly, so huge block counts need no
  // matching memory.
  for (int i = 0; i < 200'000; ++i) chunk += empty_block;
  for (std::uint64_t left = empty_blocks; left > 0;) {
    const std::uint64_t now = std::min<std::uint64_t>(left, 200'000);
    out.write(chunk.data(), static_cast<std::streamsize>(now * empty_block.size()));
    left -= now;
  }
  out << last_block;
  // The directory follows the headers and the one shared stream, and record i points at header i
  // at 30 × i.
  const std::uint64_t directory_offset = kLocal * records + stream_size;
  Bytes directory;
  for (std::uint64_t i = 0; i < records; ++i) {
    directory.u32(0x02014b50).u16(0x031E).u16(20).u16(0).u16(kDeflate).u16(0).u16(kDosDate);
    directory.u32(crc).u32(static_cast<std::uint32_t>(stream_size)).u32(1);
    directory.u16(static_cast<std::uint16_t>(names[i].size())).u16(0).u16(0).u16(0).u16(0).u32(0);
    directory.u32(static_cast<std::uint32_t>(kLocal * i)).put(names[i]);
  }
  const auto directory_size = static_cast<std::uint32_t>(directory.out.size());
  directory.u32(0x06054b50).u16(0).u16(0).u16(static_cast<std::uint16_t>(records));
  directory.u16(static_cast<std::uint16_t>(records)).u32(directory_size);
  directory.u32(static_cast<std::uint32_t>(directory_offset)).u16(0);
  out << directory.out;
  write_or_throw(out, path);
}

void write_empty_entries_zip(const std::filesystem::path& path, std::uint64_t count, bool zip64) {
  // Names are always 8 bytes, and they repeat after 10,000,000 entries because of the modulo.
  auto name_of = [](std::uint64_t i) {
    char name[16];
    std::snprintf(name, sizeof name, "e%07llu", static_cast<unsigned long long>(i % 10'000'000));
    return std::string(name);
  };
  constexpr std::uint64_t kNameSize = 8;
  constexpr std::uint64_t kLocalSize = 30 + kNameSize;
  // Every offset but the ZIP64 field fits 32 bits only in small archives; the wide form always.
  const std::uint64_t central_size = 46 + kNameSize + (zip64 ? 12 : 0);
  // Plain form: 38 bytes per local entry plus 54 per record must fit 32 bits in total, so
  // 46,684,427 entries is the most allowed.
  if (!zip64 && (kLocalSize + central_size) * count > k32)
    throw std::invalid_argument("too many entries for 32-bit offsets");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::uint32_t crc = crc_of("");
  Bytes batch;
  // Memory stays flat for any count, since the batch goes out once it passes 1 MiB.
  auto flush = [&](bool force) {
    if (force || batch.out.size() > (1u << 20)) {
      out << batch.out;
      batch.out.clear();
    }
  };
  for (std::uint64_t i = 0; i < count; ++i) {
    // Empty stored entries have a CRC of no data, both sizes zero and no extra field. Each local
    // entry is 38 bytes, so entry i starts at 38 × i.
    batch.u32(0x04034b50).u16(20).u16(0).u16(kStored).u16(0).u16(kDosDate).u32(crc).u32(0).u32(0);
    batch.u16(kNameSize).u16(0).put(name_of(i));
    flush(false);
  }
  const std::uint64_t directory_offset = kLocalSize * count;
  for (std::uint64_t i = 0; i < count; ++i) {
    batch.u32(0x02014b50).u16(0x031E).u16(zip64 ? 45 : 20).u16(0).u16(kStored).u16(0).u16(kDosDate);
    batch.u32(crc).u32(0).u32(0).u16(kNameSize).u16(zip64 ? 12 : 0).u16(0).u16(0).u16(0).u32(0);
    if (zip64) {
      // The offset field is saturated and the real offset goes in a 12-byte extra (id, length 8,
      // offset). Only the offset goes there, because the sizes are zero and fit their own fields.
      batch.u32(k32).put(name_of(i)).u16(0x0001).u16(8).u64(kLocalSize * i);
    } else {
      batch.u32(static_cast<std::uint32_t>(kLocalSize * i)).put(name_of(i));
    }
    flush(false);
  }
  const std::uint64_t directory_size = central_size * count;
  if (zip64) {
    // The ZIP64 end record starts right after the directory.
    const std::uint64_t record_offset = directory_offset + directory_size;
    batch.u32(0x06064b50).u64(44).u16(45).u16(45).u32(0).u32(0).u64(count).u64(count);
    batch.u64(directory_size).u64(directory_offset);
    batch.put(zip64_locator(record_offset));
    batch.put(end_record({0xFFFF, k32, k32, 0}));
  } else {
    // Only the low 16 bits of count survive in the plain record.
    batch.put(end_record({static_cast<std::uint16_t>(count & 0xFFFF),
                          static_cast<std::uint32_t>(directory_size),
                          static_cast<std::uint32_t>(directory_offset), 0}));
  }
  // The forced flush writes whatever is still batched, the end records included.
  flush(true);
  write_or_throw(out, path);
}

std::string end_record(const EndRecordFields& fields) {
  Bytes record;
  // Disk numbers are always zero, and the entry count is written twice: for this disk and in all.
  record.u32(0x06054b50).u16(0).u16(0).u16(fields.entries).u16(fields.entries);
  record.u32(fields.directory_size).u32(fields.directory_offset).u16(fields.comment_length);
  return record.out;
}

std::string zip64_locator(std::uint64_t record_offset) {
  Bytes locator;
  // Disk holding the record 0, total disks 1.
  locator.u32(0x07064b50).u32(0).u64(record_offset).u32(1);
  return locator.out;
}

void append_to_file(const std::filesystem::path& path, std::string_view bytes, std::uint64_t copies) {
  // Append mode creates the file if it is absent.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (!bytes.empty()) {
    // Copies written a 64 KiB chunk at a time.
    const std::uint64_t per_chunk = std::max<std::uint64_t>(1, (64u << 10) / bytes.size());
    std::string chunk;
    for (std::uint64_t i = 0; i < std::min(per_chunk, copies); ++i) chunk += bytes;
    for (; copies >= per_chunk; copies -= per_chunk) out << chunk;
    for (; copies > 0; --copies) out << bytes;
  }
  write_or_throw(out, path);
}

std::string file_tail(const std::filesystem::path& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  // file_size throws if the path is missing. For a 100-byte file and count 22, reading starts at
  // byte 78.
  const auto size = std::filesystem::file_size(path);
  if (count > size) throw std::invalid_argument("the file is shorter than its tail");
  in.seekg(static_cast<std::streamoff>(size - count));
  std::string tail(count, '\0');
  in.read(tail.data(), static_cast<std::streamsize>(count));
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return tail;
}

std::string nested_local_zip(NestedIn inside, const std::string& first_name,
                             const std::string& first_data, const std::string& second_name,
                             const std::string& second_data) {
  auto local_header = [](std::uint32_t crc, std::uint64_t size, std::size_t name_size,
                         std::size_t extra_size) {
    Bytes header;
    header.u32(0x04034b50).u16(20).u16(0).u16(kStored).u16(0).u16(kDosDate).u32(crc);
    header.u32(static_cast<std::uint32_t>(size)).u32(static_cast<std::uint32_t>(size));
    header.u16(static_cast<std::uint16_t>(name_size)).u16(static_cast<std::uint16_t>(extra_size));
    return header.out;
  };
  // Only the first entry gets a header of its own. The second's header, name and data sit inside
  // it, and the directory points into it at second_offset.
  const std::string second =
      local_header(crc_of(second_data), second_data.size(), second_name.size(), 0) + second_name +
      second_data;
  std::string local_name = first_name;
  std::string extra;
  std::string data = first_data;
  // Starts past the first entry's fixed 30-byte header; each case adds what precedes the second
  // entry within it.
  std::uint64_t second_offset = 30;
  switch (inside) {
    case NestedIn::name:
      // A one-character lead, so the embedded header starts at 31 rather than at the start of the
      // name.
      local_name = "n" + second;
      second_offset += 1;
      break;
    case NestedIn::extra_field:
      // One extra block of a private id whose value is the second entry.
      extra = Bytes{}.u16(0x6b73).u16(static_cast<std::uint16_t>(second.size())).put(second).out;
      // After the first's name, plus the extra block's 4 bytes of id and length.
      second_offset += local_name.size() + 4;
      break;
    case NestedIn::data:
      // The first's stored data runs on into the second entry. The CRC and size below cover both.
      data += second;
      second_offset += local_name.size() + first_data.size();
      break;
  }
  // Name and extra-field lengths are 16-bit fields.
  if (local_name.size() > 0xFFFF || extra.size() > 0xFFFF)
    throw std::invalid_argument("the second entry does not fit a name or an extra field");
  const std::uint32_t first_crc = crc_of(data);
  Bytes zip;
  zip.put(local_header(first_crc, data.size(), local_name.size(), extra.size()));
  zip.put(local_name).put(extra).put(data);
  const std::uint64_t directory_offset = zip.out.size();
  // Holds references to the caller's names. The directory lists the first entry as first_name even
  // when its local name holds the second entry.
  struct Record {
    const std::string& name;
    std::uint32_t crc;
    std::uint64_t size, offset;
  };
  for (const Record& r : {Record{first_name, first_crc, data.size(), 0},
                          Record{second_name, crc_of(second_data), second_data.size(), second_offset}}) {
    zip.u32(0x02014b50).u16(0x031E).u16(20).u16(0).u16(kStored).u16(0).u16(kDosDate).u32(r.crc);
    zip.u32(static_cast<std::uint32_t>(r.size)).u32(static_cast<std::uint32_t>(r.size));
    zip.u16(static_cast<std::uint16_t>(r.name.size())).u16(0).u16(0).u16(0).u16(0).u32(0);
    zip.u32(static_cast<std::uint32_t>(r.offset)).put(r.name);
  }
  const std::uint64_t directory_size = zip.out.size() - directory_offset;
  zip.put(end_record({2, static_cast<std::uint32_t>(directory_size),
                      static_cast<std::uint32_t>(directory_offset), 0}));
  return zip.out;
}

}  // namespace kestrava::fixtures
