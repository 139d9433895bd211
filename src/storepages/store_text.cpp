/*
 * Implements the store-page text helpers as plain byte searches over a page. Attribute, meta and
 * between values are found by substring position, then cut to kMaxValueBytes at a character
 * boundary, and quoted values pass through a fixed list of entity replacements. The number checks
 * test the text's form without converting it; only the range check converts, and only after the
 * form test passes. replace_all drives entity decoding, and capped_value bounds the meta and
 * between extractions.
 */
#include "storepages/store_text.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

#include "storepages/unicode_text.h"

namespace kestrava::storepages {
namespace {

// Builds the result in a new string, so text already replaced is never rescanned in the same pass:
// "&amp;lt;" becomes "&lt;" in the &amp; pass, and the later &lt; pass of decode_html_entities
// turns that into "<". The early return avoids a copy when nothing matches.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  if (text.find(from) == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (;;) {
    const auto hit = text.find(from, at);
    if (hit == std::string::npos) break;
    out.append(text, at, hit - at);
    out.append(to);
    at = hit + from.size();
  }
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

// Only `a` is lowered, so `b` must already be lower case, as the literals given by parses_as_float
// are: "INF" matches "inf", but "inf" would not match "INF".
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// At most kMaxValueBytes of the value, never splitting a character.
std::string_view capped_value(std::string_view value) {
  if (value.size() <= kMaxValueBytes) return value;
  return value.substr(0, text::floor_char_boundary(value, kMaxValueBytes));
}

}  // namespace

std::string decode_html_entities(std::string_view text) {
  std::string out(text);
  replace_all(out, "&amp;", "&");
  replace_all(out, "&lt;", "<");
  replace_all(out, "&gt;", ">");
  replace_all(out, "&quot;", "\"");
  replace_all(out, "&#39;", "'");
  replace_all(out, "&#x27;", "'");
  return out;
}

std::optional<std::string> extract_quoted_value(std::string_view window,
                                                std::string_view attribute) {
  const std::string pattern = std::string(attribute) + "=\"";
  const auto at = window.rfind(pattern);
  if (at == std::string_view::npos) return std::nullopt;
  const auto start = at + pattern.size();
  const auto close = window.find('"', start);
  if (close == std::string_view::npos) return std::nullopt;
  const auto length = close - start;
  // Only the last occurrence is tried: if its value is empty or longer than 100 bytes, the result
  // is none even when an earlier occurrence would fit.
  if (length < 1 || length > 100) return std::nullopt;
  return decode_html_entities(window.substr(start, length));
}

std::optional<std::string> extract_meta_content(std::string_view page, std::string_view marker) {
  static constexpr std::string_view kContent = "content=\"";
  const auto at = page.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  const auto content = page.find(kContent, at);
  if (content == std::string_view::npos) return std::nullopt;
  const auto start = content + kContent.size();
  const auto close = page.find('"', start);
  if (close == std::string_view::npos) return std::nullopt;
  // Capping before decoding also bounds the decoded text, because each listed entity decodes to
  // fewer bytes than it takes.
  return decode_html_entities(capped_value(page.substr(start, close - start)));
}

std::optional<std::string> extract_between(std::string_view page, std::string_view start,
                                           std::string_view end) {
  const auto at = page.find(start);
  if (at == std::string_view::npos) return std::nullopt;
  const auto from = at + start.size();
  const auto stop = page.find(end, from);
  if (stop == std::string_view::npos) return std::nullopt;
  // Trimmed twice: the first trim keeps leading blanks from using up the cap, and the second
  // removes blanks the cut may leave at the new end.
  return std::string(
      text::trim_white_space(capped_value(text::trim_white_space(page.substr(from, stop - from)))));
}

bool parses_as_float(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::string_view rest = text.substr(i);
  if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity") ||
      equals_ignoring_case(rest, "nan")) {
    return true;
  }
  // Counts integer and fraction digits together, so "5." and ".5" pass and a lone "." fails.
  std::size_t digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < text.size() && is_digit(text[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  // Any byte left over, such as a trailing blank, makes the text fail.
  return i == text.size();
}

bool parses_as_float_between(std::string_view text, double low, double high) {
  if (!parses_as_float(text)) return false;
  // from_chars is locale-independent (the window's toolkit sets the user's locale) but takes no
  // leading plus sign.
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out of range means underflow or overflow, far from any bounds a caller gives; nan compares
  // false.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  // The bounds are inclusive: with low 0 and high 5, "5" passes and "5.01" fails.
  return value >= low && value <= high;
}

bool parses_as_u64(std::string_view text) {
  // A lone "+" becomes empty and is refused; a leading "-" fails the digit test.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying so nothing wraps: with value 1844674407370955161 and digit 6, (max
    // - 6) / 10 is 1844674407370955160, so 18446744073709551616 is refused, while digit 5 gives
    // 1844674407370955161 and 18446744073709551615 fits.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

// Removes every leading and trailing quote, not just one pair; a text made only of quotes becomes
// empty.
std::string_view strip_quotes(std::string_view text) {
  while (!text.empty() && text.front() == '"') text.remove_prefix(1);
  while (!text.empty() && text.back() == '"') text.remove_suffix(1);
  return text;
}

}  // namespace kestrava::storepages
