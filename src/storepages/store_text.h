#pragma once
// Text functions of the store-page scans: plain substring searches over the page's bytes.
#include <optional>
#include <string>
#include <string_view>

namespace kestrava::storepages {

// Replaces, in this order and each over the whole text, &amp; &lt; &gt; &quot; &#39; &#x27;.
// No other entity is decoded.
std::string decode_html_entities(std::string_view text);

// The value of the LAST attribute="..." in `window`, 1 to 100 bytes long, entities decoded.
std::optional<std::string> extract_quoted_value(std::string_view window, std::string_view attribute);

// A value read off a page by the two functions below is at most this many bytes of the page (cut
// at a character boundary): the longest a real details page holds is its description's meta text,
// a few kilobytes however its characters are written. A crafted page within the page cap could
// otherwise make each field tens of megabytes, and the answer written out many times that.
inline constexpr std::size_t kMaxValueBytes = 64 * 1024;

// After the first `marker`, the first content="..." value (anywhere after the marker), entities
// decoded. An empty value is a value.
std::optional<std::string> extract_meta_content(std::string_view page, std::string_view marker);

// The text between the first `start` and the first `end` after it, trimmed of white space; no
// entity decoding.
std::optional<std::string> extract_between(std::string_view page, std::string_view start,
                                           std::string_view end);

// What the standard text-to-double conversion accepts: optional sign, then digits with optional
// fraction and exponent, or inf, infinity, nan in any letter case. Nothing else (no blanks, no
// hexadecimal).
bool parses_as_float(std::string_view text);
// parses_as_float, and the value lies in [low, high].
bool parses_as_float_between(std::string_view text, double low, double high);

// Digits only, one optional leading "+", fitting 64 bits unsigned.
bool parses_as_u64(std::string_view text);

// `text` without double quotes at either end.
std::string_view strip_quotes(std::string_view text);

}  // namespace kestrava::storepages
