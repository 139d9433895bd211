#pragma once
// The Content-Security-Policy the app scheme sends with every HTML page.
#include <string>
#include <string_view>
#include <vector>

#include "main/endpoints.h"

namespace kestrava::csp {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// The configured directives, in order: default-src, img-src, style-src, font-src, connect-src.
std::vector<Directive> configured_directives();

// "'sha256-" + Base64(SHA-256(script)) + "'": the source that lets exactly this inline script run.
std::string script_hash(std::string_view script);

// "scheme://host[:port]" of an absolute address; empty when it has none.
std::string origin_of(std::string_view url);

// Origins the page must reach in test-enabled builds when KESTRAVA_ENDPOINTS replaces the
// services' addresses (the fakes on loopback); empty otherwise.
std::vector<std::string> endpoint_override_origins(const Endpoints& endpoints);

// The whole header value: the configured directives, connect-src extended by
// `extra_connect_sources`, then script-src with 'self' and the hash of every injected script.
std::string policy_text(const std::vector<std::string>& injected_scripts,
                        const std::vector<std::string>& extra_connect_sources = {});

}  // namespace kestrava::csp
