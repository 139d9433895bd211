#pragma once
// Pure parts of the image proxy.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace kestrava::graphics {

// The largest image the proxy reads into memory (net::caps, with every other reply's cap).
inline constexpr std::size_t kMaxProxiedImage = net::caps::kProxiedImage;

// The standard reason phrase of an HTTP status, or "<unknown status code>".
std::string_view reason_phrase(long status);

// The data URL's MIME type: the first content-type value's "type/subtype" when both are HTTP
// tokens (parameters dropped); anything else counts as no content type and gives "image/png".
std::string proxy_mime_type(const std::optional<std::string>& content_type);

std::string data_url(std::string_view mime_type, std::string_view bytes);

} // namespace kestrava::graphics
