#include "bundle/raw_decoders.h"

#include <lzma.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>

namespace kestrava::bundle {
namespace {

// Memory an XZ entry's decoder may take. The largest standard preset needs about 65 MiB.
constexpr std::uint64_t kXzMemoryLimit = 128u * 1024u * 1024u;
// The largest window a Zstandard frame may ask for, as a power of two: the same 128 MiB.
constexpr int kZstdWindowLogMax = 27;

std::string lzma_error_text(lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR: return "out of memory";
    case LZMA_MEMLIMIT_ERROR: return "decoder memory limit reached";
    case LZMA_FORMAT_ERROR: return "unrecognised compressed data";
    case LZMA_OPTIONS_ERROR: return "unsupported compression options";
    case LZMA_DATA_ERROR: return "damaged compressed data";
    case LZMA_BUF_ERROR: return "compressed data cut short";
    default: return "decoding failed";
  }
}

class LzmaStreamDecoder final : public RawDecoder {
 public:
  LzmaStreamDecoder() = default;
  ~LzmaStreamDecoder() override { lzma_end(&stream_); }
  lzma_stream* stream() { return &stream_; }

  Status decode(std::span<const std::uint8_t>& in, std::span<std::uint8_t>& out,
                bool input_finished) override {
    stream_.next_in = in.data();
    stream_.avail_in = in.size();
    stream_.next_out = out.data();
    stream_.avail_out = out.size();
    const lzma_ret ret = lzma_code(&stream_, input_finished ? LZMA_FINISH : LZMA_RUN);
    in = in.subspan(in.size() - stream_.avail_in);
    out = out.subspan(out.size() - stream_.avail_out);
    if (ret == LZMA_STREAM_END) return Status::end;
    if (ret == LZMA_OK) return Status::progress;
    error_ = lzma_error_text(ret);
    return Status::error;
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

class ZstdDecoder final : public RawDecoder {
 public:
  ZstdDecoder() : context_(ZSTD_createDCtx()) {
    if (context_ != nullptr &&
        ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kZstdWindowLogMax))) {
      ZSTD_freeDCtx(context_);
      context_ = nullptr;
    }
  }
  ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }
  bool ready() const { return context_ != nullptr; }

  Status decode(std::span<const std::uint8_t>& in, std::span<std::uint8_t>& out,
                bool input_finished) override {
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    const std::size_t ret = ZSTD_decompressStream(context_, &output, &input);
    in = in.subspan(input.pos);
    out = out.subspan(output.pos);
    if (ZSTD_isError(ret)) {
      error_ = ZSTD_getErrorName(ret);
      return Status::error;
    }
    frame_complete_ = ret == 0;
    // Several frames may follow one another; the entry ends with its input.
    if (input_finished && in.empty()) {
      if (frame_complete_) return Status::end;
      if (input.pos == 0 && output.pos == 0) {
        error_ = "compressed data cut short";
        return Status::error;
      }
    }
    return Status::progress;
  }

 private:
  ZSTD_DCtx* context_;
  bool frame_complete_ = false;
};

std::uint32_t read_le16(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8);
}

std::unique_ptr<RawDecoder> make_lzma(std::span<const std::uint8_t> header,
                                      std::uint64_t uncompressed_size, std::size_t max_output,
                                      std::string& error) {
  // Zip's LZMA header: the encoder's version (2 bytes), the size of the properties (2 bytes,
  // always 5) and the properties (lc/lp/pb and the dictionary size).
  if (header.size() != 9 || read_le16(header, 2) != 5) {
    error = "unsupported LZMA header";
    return nullptr;
  }
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, header.data() + 4, 5) != LZMA_OK) {
    error = "unsupported LZMA properties";
    return nullptr;
  }
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  // Back-references never reach further than what has been decoded, and the caller never reads
  // more than max_output, so a larger dictionary would only be memory a hostile header asks for.
  const std::uint64_t dictionary_cap = std::max<std::uint64_t>(max_output, LZMA_DICT_SIZE_MIN);
  options->dict_size = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(options->dict_size, dictionary_cap));
  // The end marker is optional in zip entries (general-purpose bit 1); the size from the
  // directory ends a stream that has none.
  filters[0].id = LZMA_FILTER_LZMA1EXT;
  options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  options->ext_size_low = static_cast<std::uint32_t>(uncompressed_size);
  options->ext_size_high = static_cast<std::uint32_t>(uncompressed_size >> 32);

  auto decoder = std::make_unique<LzmaStreamDecoder>();
  const lzma_ret ret = lzma_raw_decoder(decoder->stream(), filters);
  std::free(options);
  if (ret != LZMA_OK) {
    error = lzma_error_text(ret);
    return nullptr;
  }
  return decoder;
}

}  // namespace

bool is_raw_decoded_method(std::uint16_t method) {
  return method == kMethodLzma || method == kMethodZstd || method == kMethodXz;
}

std::size_t raw_header_size(std::uint16_t method) { return method == kMethodLzma ? 9 : 0; }

std::unique_ptr<RawDecoder> make_raw_decoder(std::uint16_t method,
                                             std::span<const std::uint8_t> header,
                                             std::uint64_t uncompressed_size,
                                             std::size_t max_output, std::string& error) {
  switch (method) {
    case kMethodLzma:
      return make_lzma(header, uncompressed_size, max_output, error);
    case kMethodXz: {
      auto decoder = std::make_unique<LzmaStreamDecoder>();
      const lzma_ret ret =
          lzma_stream_decoder(decoder->stream(), kXzMemoryLimit, LZMA_CONCATENATED);
      if (ret != LZMA_OK) {
        error = lzma_error_text(ret);
        return nullptr;
      }
      return decoder;
    }
    case kMethodZstd: {
      auto decoder = std::make_unique<ZstdDecoder>();
      if (!decoder->ready()) {
        error = "out of memory";
        return nullptr;
      }
      return decoder;
    }
    default:
      error = "unsupported compression method";
      return nullptr;
  }
}

}  // namespace kestrava::bundle
