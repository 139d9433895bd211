/*
 * Builds the RS256 assertion of the JWT bearer grant. The header and claims are dumped as compact
 * JSON and joined in Base64url. The key's PEM text is unescaped, stripped of its "-----" lines and
 * Base64-decoded to DER, which must be a PKCS#8 RSA key. The signing input is then signed with
 * SHA-256 through OpenSSL's one-shot digest-sign calls. Key bytes are held in WipedString buffers
 * that are cleansed when destroyed, and each failure returns the prefix of its step.
 */
#include "connections/jwt.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

#include "connections/base64.h"
#include "connections/google_texts.h"
#include "main/command_result.h"

namespace kestrava::google {
namespace {

// The most recent OpenSSL error of this thread, as OpenSSL words it; it names the routine and
// the reason, never key bytes.
std::string openssl_error(std::string_view fallback) {
  // Drains this thread's whole error queue and keeps the last code, so the queue is empty
  // afterwards.
  unsigned long code = ERR_get_error();
  unsigned long last = code;
  while (code != 0) {
    last = code;
    code = ERR_get_error();
  }
  if (last == 0)
    return std::string(fallback);
  char buffer[256];
  ERR_error_string_n(last, buffer, sizeof buffer);
  return buffer;
}

// Key bytes are wiped as soon as they are no longer needed.
struct WipedString {
  std::string bytes;
  ~WipedString() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

std::expected<PkeyPtr, std::string> read_pkcs8_rsa(std::string_view der) {
  // Clears the queue first, so that an error reported here comes from this parse and not from an
  // earlier call.
  ERR_clear_error();
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<PKCS8_PRIV_KEY_INFO, decltype(&PKCS8_PRIV_KEY_INFO_free)> info(
      d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, static_cast<long>(der.size())),
      PKCS8_PRIV_KEY_INFO_free);
  if (!info)
    return std::unexpected(openssl_error("invalid PKCS#8 encoding"));
  // d2i advances the cursor past what it consumed, so any bytes left after the key structure are
  // refused.
  if (cursor != reinterpret_cast<const unsigned char*>(der.data() + der.size()))
    return std::unexpected(std::string("trailing data after the PKCS#8 key"));
  PkeyPtr key(EVP_PKCS82PKEY(info.get()), EVP_PKEY_free);
  if (!key)
    return std::unexpected(openssl_error("invalid PKCS#8 key"));
  if (!EVP_PKEY_is_a(key.get(), "RSA"))
    return std::unexpected(std::string("not an RSA key"));
  return key;
}

std::expected<std::string, std::string> sign_sha256(EVP_PKEY* key, std::string_view input) {
  ERR_clear_error();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1)
    return std::unexpected(openssl_error("cannot initialise the signer"));
  std::size_t length = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(input.data());
  // The first call, with a null buffer, yields the maximum size. The second call writes the
  // signature and may shrink length, hence the resize.
  if (EVP_DigestSign(ctx.get(), nullptr, &length, data, input.size()) != 1)
    return std::unexpected(openssl_error("cannot size the signature"));
  std::string signature(length, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, data,
                     input.size()) != 1)
    return std::unexpected(openssl_error("signing failed"));
  signature.resize(length);
  return signature;
}

} // namespace

std::string jwt_header_json() {
  Json header = Json::object();
  header["alg"] = "RS256";
  header["typ"] = "JWT";
  return header.dump();
}

std::string jwt_claims_json(const ServiceAccountKey& key, std::uint64_t issued_at) {
  Json claims = Json::object();
  claims["aud"] = key.token_uri;
  // The assertion expires kAssertionLifetime seconds after issued_at.
  claims["exp"] = issued_at + kAssertionLifetime;
  claims["iat"] = issued_at;
  claims["iss"] = key.client_email;
  claims["scope"] = kAndroidPublisherScope;
  // With ensure_ascii off and the replace handler, invalid UTF-8 in the email or URI is replaced
  // by U+FFFD instead of making dump throw.
  return claims.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string jwt_signing_input(const ServiceAccountKey& key, std::uint64_t issued_at) {
  return base64url_encode(jwt_header_json()) + "." +
         base64url_encode(jwt_claims_json(key, issued_at));
}

std::expected<std::string, std::string> decode_private_key_pem(std::string_view private_key) {
  WipedString unescaped;
  unescaped.bytes.reserve(private_key.size());
  for (std::size_t i = 0; i < private_key.size(); ++i) {
    // A literal backslash followed by 'n' becomes a line break; any other backslash is kept, so
    // "a\\nb" becomes "a", newline, "b".
    if (private_key[i] == '\\' && i + 1 < private_key.size() && private_key[i + 1] == 'n') {
      unescaped.bytes.push_back('\n');
      ++i;
    } else {
      unescaped.bytes.push_back(private_key[i]);
    }
  }
  WipedString body;
  body.bytes.reserve(unescaped.bytes.size());
  std::string_view rest = unescaped.bytes;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // A '\r' is stripped only when a newline ends the line. Spaces inside a line are kept and make
    // the decode fail.
    if (end != std::string_view::npos && line.ends_with('\r'))
      line.remove_suffix(1);
    // Armour lines such as BEGIN and END are skipped, and the remaining lines are joined with no
    // separator.
    if (line.starts_with("-----"))
      continue;
    body.bytes.append(line);
  }
  auto der = base64_decode(body.bytes);
  if (!der)
    return std::unexpected(texts::join(texts::kPemDecode, der.error()));
  return der;
}

std::expected<std::string, std::string> build_jwt(const ServiceAccountKey& key,
                                                  std::uint64_t issued_at) {
  // The signing input holds no key bytes, so it is built before the key is decoded.
  const std::string input = jwt_signing_input(key, issued_at);
  auto der = decode_private_key_pem(key.private_key);
  if (!der)
    return std::unexpected(der.error());
  // Wrapping the DER here cleanses it on every return path from this point on.
  WipedString wiped{std::move(*der)};
  auto rsa = read_pkcs8_rsa(wiped.bytes);
  if (!rsa)
    return std::unexpected(texts::join(texts::kParsePrivateKey, rsa.error()));
  auto signature = sign_sha256(rsa->get(), input);
  if (!signature)
    return std::unexpected(texts::join(texts::kSignJwt, signature.error()));
  // The compact JWT is header, claims and signature, joined by dots.
  return input + "." + base64url_encode(*signature);
}

} // namespace kestrava::google
