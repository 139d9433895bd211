/*
 * Parses minisign public keys and signatures and checks a downloaded file against them with
 * OpenSSL's Ed25519. Both parsers unwrap Base64-wrapped text, split it into lines and decode
 * fixed-size Base64 payloads into the structs. verify_file requires matching key ids, then checks
 * the file signature (over the raw bytes, or over a streamed BLAKE2b-512 digest for the pre-hashed
 * form), then the global signature over the signature bytes followed by the trusted comment. Every
 * failure comes back as readable text.
 */
#include "shell/facilities/updater/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "net/local_file.h"
#include "shell/base64.h"

namespace kestrava::shell::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// Splits on '\n', drops one trailing '\r' per line and drops trailing empty lines, so "a\r\nb\n\n"
// gives {"a", "b"}; empty lines in the middle are kept and still count toward the parsers' exact
// line counts.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The file's text: as given, or decoded from the Base64 it was wrapped in.
std::string unwrap(std::string_view text) {
  // Text already starting with the untrusted comment is the file itself; otherwise a Base64 decode
  // is kept only if it too starts with that comment, and anything else passes through trimmed,
  // which lets a bare key line reach parse_public_key.
  auto trimmed = text;
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\n' || trimmed.front() == '\r'))
    trimmed.remove_prefix(1);
  if (trimmed.starts_with(kUntrusted)) return std::string(trimmed);
  if (auto decoded = base64_decode(trimmed); decoded && decoded->starts_with(kUntrusted))
    return *decoded;
  return std::string(trimmed);
}

// Ed25519 signs the message itself, so no digest is named and the one-shot EVP_DigestVerify is
// used; `sig` must point at 64 bytes, and any OpenSSL failure reads as a failed check.
bool ed25519_verify(const std::array<std::uint8_t, 32>& key, const std::uint8_t* sig,
                    std::string_view message) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), sig, 64, reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

std::string malformed(std::string_view why) {
  return "the update signature is malformed: " + std::string(why);
}

std::expected<void, std::string> check_key_id(const PublicKey& key, const Signature& signature) {
  if (key.key_id != signature.key_id)
    return std::unexpected("the update signature was made with another key (key id " +
                           key_id_text(signature.key_id) + ", the configured pubkey is " +
                           key_id_text(key.key_id) + ")");
  return {};
}

// The global signature covers the 64 raw signature bytes followed by the trusted comment, so an
// altered comment fails the second check even when the file signature holds; in the pre-hashed
// form signed_message is the 64-byte digest.
std::expected<void, std::string> check_signatures(const PublicKey& key, const Signature& signature,
                                                  std::string_view signed_message) {
  if (!ed25519_verify(key.key, signature.signature.data(), signed_message))
    return std::unexpected(
        std::string("signature verification failed: the downloaded file does not match its signature"));
  std::string global(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  global += signature.trusted_comment;
  if (!ed25519_verify(key.key, signature.global_signature.data(), global))
    return std::unexpected(std::string(
        "signature verification failed: the trusted comment does not match its signature"));
  return {};
}

// Reads 64 KiB at a time until read_some returns zero bytes; a read or digest failure yields
// nothing, which verify_file reports as an unreadable file.
std::optional<std::string> blake2b512(net::RegularFile& in) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1) return std::nullopt;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    auto got = in.read_some(buffer.data(), buffer.size());
    if (!got) return std::nullopt;
    if (*got == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), *got) != 1) return std::nullopt;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1) return std::nullopt;
  return std::string(reinterpret_cast<char*>(digest), size);
}

}  // namespace

// Byte 7 is printed first, so bytes 01 00 00 00 00 00 00 00 give "0000000000000001"; each snprintf
// writes two digits and a terminator, which the 17-byte buffer holds, and the terminator is left
// out.
std::string key_id_text(const KeyId& id) {
  char text[17];
  for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", id[7 - i]);
  return std::string(text, 16);
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
  const std::string file = unwrap(text);
  auto lines = lines_of(file);
  std::string_view key_line;
  // Two lines must be the untrusted comment and the key line; one line is taken as the key line
  // itself.
  if (lines.size() == 2 && lines[0].starts_with(kUntrusted))
    key_line = lines[1];
  else if (lines.size() == 1)
    key_line = lines[0];
  else
    return std::unexpected(std::string("invalid update public key (pubkey): expected a minisign public key"));
  auto decoded = base64_decode(key_line);
  // The key line decodes to 42 bytes: 2 for the algorithm, 8 for the key id, 32 for the key.
  if (!decoded || decoded->size() != 42)
    return std::unexpected(std::string("invalid update public key (pubkey): the key line is not a minisign key"));
  if (decoded->compare(0, 2, "Ed") != 0)
    return std::unexpected(std::string("invalid update public key (pubkey): unsupported key algorithm"));
  PublicKey key;
  std::copy_n(decoded->data() + 2, 8, key.key_id.begin());
  std::copy_n(decoded->data() + 10, 32, key.key.begin());
  return key;
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
  const std::string file = unwrap(text);
  auto lines = lines_of(file);
  if (lines.size() != 4) return std::unexpected(malformed("expected four lines"));
  if (!lines[0].starts_with(kUntrusted)) return std::unexpected(malformed("no untrusted comment"));
  if (!lines[2].starts_with(kTrusted)) return std::unexpected(malformed("no trusted comment"));
  auto body = base64_decode(lines[1]);
  // The signature line decodes to 74 bytes: 2 for the algorithm ("ED" pre-hashed, "Ed" legacy), 8
  // for the key id, 64 for the signature.
  if (!body || body->size() != 74) return std::unexpected(malformed("the signature line is damaged"));
  Signature signature;
  if (body->compare(0, 2, "ED") == 0)
    signature.prehashed = true;
  else if (body->compare(0, 2, "Ed") != 0)
    return std::unexpected(malformed("unsupported signature algorithm"));
  std::copy_n(body->data() + 2, 8, signature.key_id.begin());
  std::copy_n(body->data() + 10, 64, signature.signature.begin());
  // Kept byte for byte, since the global signature covers exactly this text.
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != 64) return std::unexpected(malformed("the global signature is damaged"));
  std::copy_n(global->data(), 64, signature.global_signature.begin());
  return signature;
}

std::expected<void, std::string> verify_file(const PublicKey& key, const Signature& signature,
                                             const std::filesystem::path& file,
                                             std::uintmax_t max_legacy_bytes) {
  if (auto same = check_key_id(key, signature); !same) return same;
  const std::string unreadable = "signature verification failed: cannot read " + file.string();
  auto in = net::open_regular_file(file);
  if (!in) return std::unexpected(unreadable);
  // The pre-hashed form needs only the digest, so any size streams; the legacy form is refused up
  // front when the reported size exceeds the limit.
  if (signature.prehashed) {
    auto digest = blake2b512(*in);
    if (!digest) return std::unexpected(unreadable);
    return check_signatures(key, signature, *digest);
  }
  const std::string too_large = "signature verification failed: " + file.string() +
                                " is too large for a signature that is not pre-hashed";
  if (in->size() > max_legacy_bytes) return std::unexpected(too_large);
  // What is verified is what was read: a file that grows while it is read is held to the limit.
  auto data = net::read_rest(*in, max_legacy_bytes);
  // The error text's prefix tells the size limit from other read failures, and a read that returns
  // a different count than in->size() is treated as unreadable.
  if (!data) return std::unexpected(data.error().starts_with("the file is larger") ? too_large : unreadable);
  if (data->size() != in->size()) return std::unexpected(unreadable);
  return check_signatures(key, signature, *data);
}

}  // namespace kestrava::shell::updater
