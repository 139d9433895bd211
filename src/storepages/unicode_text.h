#pragma once
// Character tests and trimming over UTF-8 text, as the store-page scans and the manifest scan need
// them. Every function here expects valid UTF-8 (the pages and manifests pass through the lossy
// decoder first).
#include <cstddef>
#include <string_view>

namespace kestrava::text {

// True for the Unicode White_Space characters (tab to carriage return, space, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white_space(char32_t c);

// ASCII letters and digits; beyond ASCII, characters with the Alphabetic property or of general
// category Nd, Nl or No.
bool is_alphanumeric(char32_t c);

// Decodes the character that starts at `at`; `length` receives its byte length (at least 1).
char32_t decode_at(std::string_view text, std::size_t at, std::size_t& length);

// True when `at` is the first byte of a character (or the end of the text).
inline bool is_char_boundary(std::string_view text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}
// The nearest character boundary at or below `at` (clamped to the text's length).
std::size_t floor_char_boundary(std::string_view text, std::size_t at);
// The nearest character boundary at or above `at` (clamped to the text's length).
std::size_t ceil_char_boundary(std::string_view text, std::size_t at);

// Length of the run of white space that starts at `at`, in bytes.
std::size_t white_space_run_forward(std::string_view text, std::size_t at);
// Start of the run of white space that ends just before `end`.
std::size_t white_space_run_backward(std::string_view text, std::size_t end);

// The text without leading and trailing white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace kestrava::text
