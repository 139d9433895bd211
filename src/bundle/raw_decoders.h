#pragma once
// Decoders for the zip compression methods read raw: 14 (LZMA), 93 (Zstandard), 95 (XZ).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kestrava::bundle {

inline constexpr std::uint16_t kMethodLzma = 14;
inline constexpr std::uint16_t kMethodZstd = 93;
inline constexpr std::uint16_t kMethodXz = 95;

class RawDecoder {
 public:
  enum class Status { progress, end, error };
  virtual ~RawDecoder() = default;
  // Decodes from `in` into `out`, advancing both. `input_finished` says no input follows what is
  // in `in`. `end` when the compressed stream is complete; `error` with error_text() set when the
  // data is damaged or cut short.
  virtual Status decode(std::span<const std::uint8_t>& in, std::span<std::uint8_t>& out,
                        bool input_finished) = 0;
  const std::string& error_text() const { return error_; }

 protected:
  std::string error_;
};

// True for the methods handled here.
bool is_raw_decoded_method(std::uint16_t method);

// Number of header bytes the method carries before its compressed stream (LZMA's version and
// properties), 0 for the others.
std::size_t raw_header_size(std::uint16_t method);

// A decoder for `method`; `header` holds the bytes raw_header_size() named. `uncompressed_size`
// comes from the central directory; `max_output` is how much the caller will ever read, which
// bounds the dictionary an LZMA stream may ask for. Null with `error` set when the header or the
// decoder's set-up is refused.
std::unique_ptr<RawDecoder> make_raw_decoder(std::uint16_t method, std::span<const std::uint8_t> header,
                                             std::uint64_t uncompressed_size, std::size_t max_output,
                                             std::string& error);

}  // namespace kestrava::bundle
