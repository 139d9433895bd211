/*
 * Converts between bytes and standard Base64 through OpenSSL's EVP block functions, feeding them
 * slices so each length fits their int parameter. Decoding first drops blanks, then checks the
 * length and the alphabet itself before decoding.
 */
#include "shell/base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace kestrava::shell {

std::string base64_encode(std::string_view bytes) {
  // Sized for the full encoding: 5 bytes need 4 * ((5 + 2) / 3) = 8 characters.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  // EVP_EncodeBlock takes an int length; encode in slices that stay far below it.
  constexpr std::size_t kSlice = 3u * 1024u * 1024u;
  std::size_t written = 0;
  for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
    const std::size_t n = std::min(kSlice, bytes.size() - at);
    written += static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                        reinterpret_cast<const unsigned char*>(bytes.data() + at), static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') clean.push_back(c);
  if (clean.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!clean.empty() && clean.back() == '=') ++padding;
  if (clean.size() >= 2 && clean[clean.size() - 2] == '=') ++padding;
  for (std::size_t i = 0; i < clean.size() - padding; ++i) {
    const char c = clean[i];
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '/';
    if (!ok) return std::nullopt;
  }
  std::string out(clean.size() / 4 * 3, '\0');
  constexpr std::size_t kSlice = 4u * 1024u * 1024u;  // a multiple of 4
  std::size_t written = 0;
  for (std::size_t at = 0; at < clean.size(); at += kSlice) {
    const std::size_t n = std::min(kSlice, clean.size() - at);
    int got = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                              reinterpret_cast<const unsigned char*>(clean.data() + at),
                              static_cast<int>(n));
    if (got < 0) return std::nullopt;
    written += static_cast<std::size_t>(got);
  }
  // EVP_DecodeBlock counts padded positions as zero bytes, so "QQ==" yields 3 bytes, and dropping
  // the 2 pads leaves "A".
  out.resize(written - padding);
  return out;
}

}  // namespace kestrava::shell
