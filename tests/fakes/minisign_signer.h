#pragma once
// Test-side minisign: makes Ed25519 key pairs with OpenSSL and writes public keys and signatures
// in minisign's text format, so tests can sign updates the way a release would.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrava::fakes {

class MinisignSigner {
 public:
  // A fresh key with the given 8-byte id (little-endian number, as minisign prints it).
  explicit MinisignSigner(std::uint64_t key_id);
  ~MinisignSigner();
  MinisignSigner(const MinisignSigner&) = delete;
  MinisignSigner& operator=(const MinisignSigner&) = delete;

  // The two-line public key file, and its Base64 (the form a build is configured with).
  std::string public_key_file() const;
  std::string public_key_base64() const;

  // The four-line signature file over `data`; `prehashed` signs its BLAKE2b-512 hash ("ED").
  std::string sign(std::string_view data, std::string_view trusted_comment, bool prehashed = true) const;

  // Raw Ed25519 signature (for building damaged files in tests).
  std::array<std::uint8_t, 64> raw_sign(std::string_view message) const;
  std::array<std::uint8_t, 8> key_id() const { return id_; }

 private:
  void* key_ = nullptr;  // EVP_PKEY
  std::array<std::uint8_t, 8> id_{};
};

std::string base64(std::string_view bytes);

}  // namespace kestrava::fakes
