/*
 * Produces minisign-format key and signature texts from a fresh Ed25519 key made with OpenSSL. The
 * constructor generates the key and stores the key id as 8 bytes, least significant first;
 * `public_key_file` and `sign` both embed those bytes after a two-letter algorithm tag. `sign`
 * makes two Ed25519 signatures: one over the data (or over its BLAKE2b-512 digest when prehashed),
 * and a global one over that signature followed by the trusted comment.
 */
#include "fakes/minisign_signer.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace kestrava::fakes {
namespace {

EVP_PKEY* as_key(void* p) { return static_cast<EVP_PKEY*>(p); }

std::string blake2b(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // BLAKE2b-512 yields a 64-byte digest, which is what the prehashed (`ED`) form signs.
  EVP_Digest(data.data(), data.size(), out, &size, EVP_blake2b512(), nullptr);
  return std::string(reinterpret_cast<char*>(out), size);
}

}  // namespace

std::string base64(std::string_view bytes) {
  // EVP_EncodeBlock writes 4 characters for every 3 input bytes, with padding, plus a NUL; the
  // resize drops the NUL. A 42-byte key body gives 56 characters.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

MinisignSigner::MinisignSigner(std::uint64_t key_id) {
  EVP_PKEY* key = nullptr;
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1)
    throw std::runtime_error("cannot make an Ed25519 key");
  key_ = key;
  // Example: key_id 0x0102030405060708 gives id_[0] = 0x08 and id_[7] = 0x01.
  for (int i = 0; i < 8; ++i) id_[i] = static_cast<std::uint8_t>(key_id >> (8 * i));
}

MinisignSigner::~MinisignSigner() { EVP_PKEY_free(as_key(key_)); }

std::string MinisignSigner::public_key_file() const {
  unsigned char raw[32];
  std::size_t size = sizeof raw;
  EVP_PKEY_get_raw_public_key(as_key(key_), raw, &size);
  std::string body = "Ed";
  body.append(reinterpret_cast<const char*>(id_.data()), 8);
  body.append(reinterpret_cast<const char*>(raw), 32);
  char id_text[17];
  // Prints from id_[7] down to id_[0], so the text reads as the key_id number, e.g.
  // 0102030405060708; each snprintf's NUL is overwritten by the next pair, and the last lands in
  // id_text[16].
  for (int i = 0; i < 8; ++i) std::snprintf(id_text + 2 * i, 3, "%02X", id_[7 - i]);
  return std::string("untrusted comment: minisign public key ") + id_text + "\n" + base64(body) + "\n";
}

// Encodes the whole two-line file text, comment line included, not just the key bytes.
std::string MinisignSigner::public_key_base64() const { return base64(public_key_file()); }

std::array<std::uint8_t, 64> MinisignSigner::raw_sign(std::string_view message) const {
  std::array<std::uint8_t, 64> sig{};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t size = sig.size();
  // Ed25519 signs in one shot, so the digest argument is null and the message is passed whole; any
  // failure throws.
  if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, as_key(key_)) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &size, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1)
    throw std::runtime_error("cannot sign");
  return sig;
}

std::string MinisignSigner::sign(std::string_view data, std::string_view trusted_comment,
                                 bool prehashed) const {
  const std::string message = prehashed ? blake2b(data) : std::string(data);
  auto sig = raw_sign(message);
  std::string line = prehashed ? "ED" : "Ed";
  line.append(reinterpret_cast<const char*>(id_.data()), 8);
  line.append(reinterpret_cast<const char*>(sig.data()), 64);
  // The global signature covers the 64 signature bytes followed by the trusted comment exactly as
  // passed, without the "trusted comment: " prefix or a newline.
  std::string global_message(reinterpret_cast<const char*>(sig.data()), 64);
  global_message += trusted_comment;
  auto global = raw_sign(global_message);
  return "untrusted comment: signature from minisign secret key\n" + base64(line) + "\n" +
         "trusted comment: " + std::string(trusted_comment) + "\n" +
         base64(std::string_view(reinterpret_cast<const char*>(global.data()), 64)) + "\n";
}

}  // namespace kestrava::fakes
