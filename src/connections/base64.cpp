/*
 * Encodes bytes as standard Base64 through OpenSSL's EVP_EncodeBlock in bounded chunks, and
 * derives the URL form from it by dropping the padding and swapping two symbols. Decoding is
 * strict and uses a table built at compile time from the alphabet. It checks every symbol first,
 * then the length and padding, then packs six bits per symbol into bytes, and finally refuses any
 * leftover bits that are not zero.
 */
#include "connections/base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace kestrava::google {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each byte value to its index in the alphabet, and every other byte, '=' included, to -1.
constexpr std::array<std::int8_t, 256> decode_table() {
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table)
    entry = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}
constexpr auto kDecode = decode_table();

} // namespace

std::string base64_encode(std::string_view bytes) {
  // Four characters for each started group of three, plus one for the NUL that EVP_EncodeBlock
  // writes; for example, 5 bytes give room for 9, later cut to 8.
  std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
  // Whole groups of three bytes per call keep the output free of inner padding.
  constexpr std::size_t kChunk = 3u << 20;
  std::size_t in = 0, written = 0;
  while (in < bytes.size()) {
    // Since kChunk is a multiple of three, only the final call can emit padding, and each count
    // stays well inside int.
    std::size_t n = std::min(kChunk, bytes.size() - in);
    int got = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                              reinterpret_cast<const unsigned char*>(bytes.data() + in),
                              static_cast<int>(n));
    written += static_cast<std::size_t>(got);
    in += n;
  }
  // Drops the terminating NUL along with the unused room.
  out.resize(written);
  return out;
}

std::string base64url_encode(std::string_view bytes) {
  std::string out = base64_encode(bytes);
  while (!out.empty() && out.back() == '=')
    out.pop_back();
  for (char& c : out) {
    if (c == '+')
      c = '-';
    else if (c == '/')
      c = '_';
  }
  return out;
}

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  // Find where padding starts; only one or two "=" may end the text.
  std::size_t data_end = text.size();
  // The "< 2" test stops after two '=' have been stripped, so "QQ==" leaves data_end 2, while a
  // third '=' stays in the data and fails below as an invalid symbol.
  while (data_end > 0 && text[data_end - 1] == '=' && text.size() - data_end < 2)
    --data_end;
  for (std::size_t i = 0; i < data_end; ++i) {
    if (kDecode[static_cast<unsigned char>(text[i])] < 0)
      return std::unexpected("Invalid symbol at offset " + std::to_string(i));
  }
  // "QQ=" (3 characters) is reported as a padding error, and "QQ" as an invalid length.
  if (text.size() % 4 != 0) {
    if (data_end < text.size())
      return std::unexpected(std::string("Invalid padding"));
    return std::unexpected("Invalid input length " + std::to_string(text.size()));
  }
  const std::size_t tail = data_end % 4; // data symbols in the last, padded group
  // A single symbol holds only six bits, which is too few for a byte.
  if (tail == 1)
    return std::unexpected(std::string("Invalid padding"));
  std::string out;
  out.reserve(data_end / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int held = 0;
  // For "QQ==", the two symbols give 16<<6|16 = 1040 with 12 bits held. One byte (1040>>4)&0xFF =
  // 65 is emitted, and the 4 bits left, 1040&15 = 0, pass the check below.
  for (std::size_t i = 0; i < data_end; ++i) {
    bits = (bits << 6) | static_cast<std::uint32_t>(kDecode[static_cast<unsigned char>(text[i])]);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  // Canonical form: the bits left over after the last whole byte must be zero.
  if (held > 0 && (bits & ((1u << held) - 1)) != 0)
    return std::unexpected("Invalid last symbol at offset " + std::to_string(data_end - 1));
  return out;
}

} // namespace kestrava::google
