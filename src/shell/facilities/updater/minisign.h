#pragma once
// Minisign signatures (Ed25519): a public-key file of two lines (an untrusted comment naming the
// key id, then Base64 of "Ed" + 8-byte key id + 32-byte key) and a signature file of four lines
// (untrusted comment; Base64 of the algorithm + key id + 64-byte signature; "trusted comment: "
// + text; Base64 of the 64-byte global signature over the signature and the trusted comment).
// The algorithm "Ed" signs the file itself, "ED" signs its BLAKE2b-512 hash.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrava::shell::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The key id as minisign prints it (the little-endian number in upper-case hex).
std::string key_id_text(const KeyId& id);

// Accepts the key file's text, its Base64 (the configured form), or the bare key line.
std::expected<PublicKey, std::string> parse_public_key(std::string_view text);
// Accepts the signature file's text or its Base64 (the manifest's form).
std::expected<Signature, std::string> parse_signature(std::string_view text);

// The largest file a legacy (not pre-hashed) signature is checked for: that form signs the bytes
// themselves, so the whole file must sit in memory. The executable is a few tens of megabytes; a
// download may reach a gigabyte (a megabyte of compressed reply can stand for one), which is
// refused here by its size instead of being read whole.
inline constexpr std::uintmax_t kMaxLegacyFile = 256u * 1024u * 1024u;

// Checks the key id, the signature of the file and the trusted comment's global signature; the
// pre-hashed form is streamed, the legacy one read whole (at most `max_legacy_bytes`).
std::expected<void, std::string> verify_file(const PublicKey& key, const Signature& signature,
                                             const std::filesystem::path& file,
                                             std::uintmax_t max_legacy_bytes = kMaxLegacyFile);

}  // namespace kestrava::shell::updater
