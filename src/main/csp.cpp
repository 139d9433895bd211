/*
 * Produces the Content-Security-Policy text for the pages. It starts from a fixed list of
 * directives, widens connect-src with endpoint origins only when test seams and an endpoints
 * override are active, and appends a script-src listing 'self' plus one SHA-256 hash per injected
 * script.
 */
#include "main/csp.h"

#include <algorithm>
#include <cstdlib>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace kestrava::csp {

std::vector<Directive> configured_directives() {
  return {
      {"default-src", {"'self'"}},
      {"img-src",
       {"'self'", "asset:", "http://asset.localhost", "https://asset.localhost", "blob:", "data:",
        "https://*.googleusercontent.com", "https://*.ggpht.com", "https://*.google.com",
        "https://play-lh.googleusercontent.com"}},
      {"style-src", {"'self'", "'unsafe-inline'", "https://fonts.googleapis.com"}},
      {"font-src", {"'self'", "https://fonts.gstatic.com"}},
      {"connect-src",
       {"'self'", "https://www.googleapis.com", "https://androidpublisher.googleapis.com",
        "https://oauth2.googleapis.com", "https://generativelanguage.googleapis.com",
        "https://api.notion.com", "https://play.google.com", "https://durmelin.com"}},
  };
}

std::string script_hash(std::string_view script) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
  // Base64 of the 32-byte digest takes 4 * 11 = 44 characters; the extra byte holds the NUL that
  // EVP_EncodeBlock writes.
  unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), length) + "'";
}

std::string origin_of(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  auto authority_end = url.find_first_of("/?#", scheme_end + 3);
  auto origin = url.substr(0, authority_end);
  if (origin.size() == scheme_end + 3) return {};
  // Drop user information; a policy source never carries it.
  auto at = origin.find('@', scheme_end + 3);
  if (at != std::string_view::npos)
    return std::string(origin.substr(0, scheme_end + 3)) + std::string(origin.substr(at + 1));
  return std::string(origin);
}

std::vector<std::string> endpoint_override_origins(const Endpoints& endpoints) {
  std::vector<std::string> origins;
  // Extra origins appear only when test seams are on and KESTRAVA_ENDPOINTS is set and non-empty;
  // otherwise the policy is exactly the configured one.
  if (!test_seams_enabled()) return origins;
  const char* file = std::getenv("KESTRAVA_ENDPOINTS");
  if (file == nullptr || *file == '\0') return origins;
  for (const std::string* url :
       {&endpoints.play_api_base, &endpoints.play_upload_base, &endpoints.store_base,
        &endpoints.notion_base, &endpoints.update_manifest_url, &endpoints.gemini_base}) {
    auto origin = origin_of(*url);
    // Duplicates are skipped, so endpoints sharing an origin add one source, in first-seen order.
    if (!origin.empty() && std::find(origins.begin(), origins.end(), origin) == origins.end())
      origins.push_back(std::move(origin));
  }
  return origins;
}

std::string policy_text(const std::vector<std::string>& injected_scripts,
                        const std::vector<std::string>& extra_connect_sources) {
  auto directives = configured_directives();
  for (auto& directive : directives) {
    if (directive.name != "connect-src") continue;
    for (const auto& source : extra_connect_sources)
      if (std::find(directive.sources.begin(), directive.sources.end(), source) ==
          directive.sources.end())
        directive.sources.push_back(source);
  }
  // script-src goes last and starts from 'self' alone; an inline script whose text is not among
  // injected_scripts has no matching hash and is blocked.
  Directive scripts{"script-src", {"'self'"}};
  for (const auto& script : injected_scripts) scripts.sources.push_back(script_hash(script));
  directives.push_back(std::move(scripts));

  // Joins the directives as "default-src 'self'; img-src 'self' asset: ...", with "; " between
  // directives and a space before each source.
  std::string text;
  for (const auto& directive : directives) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const auto& source : directive.sources) text += " " + source;
  }
  return text;
}

}  // namespace kestrava::csp
