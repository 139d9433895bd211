#pragma once
// The texts the Google connection answers with, in one place. The part after a prefix is the
// library's own text (operating system, JSON reader, Base64 decoder, key reader, signer, client).
#include <string>
#include <string_view>

namespace kestrava::google::texts {

inline constexpr std::string_view kPathNotSet = "Service account path not set";
inline constexpr std::string_view kCannotReadKeyFile = "Cannot read service account file: ";
inline constexpr std::string_view kInvalidKeyJson = "Invalid service account JSON: ";
inline constexpr std::string_view kPemDecode = "PEM decode error: ";
inline constexpr std::string_view kParsePrivateKey = "Failed to parse private key: ";
inline constexpr std::string_view kSignJwt = "Failed to sign JWT: ";
inline constexpr std::string_view kTokenRequest = "Token request failed: ";
inline constexpr std::string_view kTokenExchange = "Token exchange failed: ";
inline constexpr std::string_view kNoAccessToken = "No access_token in response";

inline constexpr std::string_view kFileDoesNotExist = "File does not exist";
inline constexpr std::string_view kCannotReadInfo = "Cannot read service account: ";
inline constexpr std::string_view kInvalidJson = "Invalid JSON: ";

template <typename... Parts> std::string join(Parts&&... parts) {
  std::string out;
  (out.append(parts), ...);
  return out;
}

} // namespace kestrava::google::texts
