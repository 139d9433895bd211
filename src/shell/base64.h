#pragma once
// Standard Base64 (with "+", "/" and "=" padding), as bytes cross the bridge.
#include <optional>
#include <string>
#include <string_view>

namespace kestrava::shell {

std::string base64_encode(std::string_view bytes);
// Nothing for text that is not canonical Base64 (blanks and line breaks are skipped).
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace kestrava::shell
