#pragma once
// The one place where a number changes its form: a JSON number becomes a C++ integer or double,
// and a double becomes text. Nothing here throws and nothing converts out of range: a value the
// type asked for cannot hold is no value at all, for the caller to refuse in its own words.
//
// Elsewhere in src/ nobody calls std::stod and its kin (they throw on a subnormal number such as
// 5e-324, and std::stoi on any text beyond int), nor the JSON type's numeric get<T>() or
// value(key, default) (the first casts a double outside T's range, which is undefined, the second
// throws on a value of another type). A guard test scans the sources for them, and the compiler
// refuses the rest: see below.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

// The core is built with the JSON type's implicit conversions off, so `int n = value["x"];` and
// `std::string s = value;` (which throws on a number) do not compile.
static_assert(JSON_USE_IMPLICIT_CONVERSIONS == 0,
              "the core is built with JSON_USE_IMPLICIT_CONVERSIONS=0 (see CMakeLists.txt)");

// That leaves the explicit conversions, which cast a double outside the target's range (undefined)
// as get<int>() does: static_cast<int>(value), get_to(n), value(key, 0), a std::vector<int> or an
// enumeration read from a value. They all read the number through from_json, which is closed here
// for every arithmetic type but bool, on both document types, so none of them compiles wherever
// this header is seen. Numbers are read through the helpers below instead.
namespace nlohmann {
#define KST_NO_JSON_NUMBER_READ(T)                    \
  void from_json(const ordered_json&, T&) = delete; \
  void from_json(const json&, T&) = delete;
KST_NO_JSON_NUMBER_READ(char)
KST_NO_JSON_NUMBER_READ(signed char)
KST_NO_JSON_NUMBER_READ(unsigned char)
KST_NO_JSON_NUMBER_READ(wchar_t)
KST_NO_JSON_NUMBER_READ(char8_t)
KST_NO_JSON_NUMBER_READ(char16_t)
KST_NO_JSON_NUMBER_READ(char32_t)
KST_NO_JSON_NUMBER_READ(short)
KST_NO_JSON_NUMBER_READ(unsigned short)
KST_NO_JSON_NUMBER_READ(int)
KST_NO_JSON_NUMBER_READ(unsigned int)
KST_NO_JSON_NUMBER_READ(long)
KST_NO_JSON_NUMBER_READ(unsigned long)
KST_NO_JSON_NUMBER_READ(long long)
KST_NO_JSON_NUMBER_READ(unsigned long long)
KST_NO_JSON_NUMBER_READ(float)
KST_NO_JSON_NUMBER_READ(double)
KST_NO_JSON_NUMBER_READ(long double)
#undef KST_NO_JSON_NUMBER_READ
// An enumeration is read as a number of its underlying type.
template <typename E>
  requires std::is_enum_v<E>
void from_json(const ordered_json&, E&) = delete;
template <typename E>
  requires std::is_enum_v<E>
void from_json(const json&, E&) = delete;
}  // namespace nlohmann

namespace kestrava::net {

// The same document type as json_reader.h's, which includes this file.
using Json = nlohmann::ordered_json;

// Any JSON number as a double (an integer beyond 2^53 rounds to the nearest double); a value of
// another kind is nothing.
std::optional<double> json_f64(const Json& value);
// A JSON integer within the int64 range; a floating point number is no integer here.
std::optional<std::int64_t> json_i64(const Json& value);
// A JSON integer of at least zero; a floating point number is no integer here.
std::optional<std::uint64_t> json_u64(const Json& value);

// A JSON number as T when its value cut toward zero lies within T: an integer as it is, a
// floating point number cut as a cast cuts it (1.9 is 1, -1.9 is -1). NaN, the infinities and
// anything beyond T are nothing.
template <std::integral T>
std::optional<T> json_truncated(const Json& value) {
  if (auto whole = json_i64(value)) {
    if (std::cmp_less(*whole, std::numeric_limits<T>::min()) ||
        std::cmp_greater(*whole, std::numeric_limits<T>::max()))
      return std::nullopt;
    return static_cast<T>(*whole);
  }
  if (auto whole = json_u64(value)) {
    if (std::cmp_greater(*whole, std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(*whole);
  }
  auto number = json_f64(value);
  if (!number || !std::isfinite(*number)) return std::nullopt;
  const double cut = std::trunc(*number);
  // 2^digits is the first whole number past T's top; T's bottom is -2^digits or 0. Both are
  // exact doubles for every integral type.
  const double past_top = std::ldexp(1.0, std::numeric_limits<T>::digits);
  const double bottom = std::numeric_limits<T>::is_signed ? -past_top : 0.0;
  if (!(cut >= bottom && cut < past_top)) return std::nullopt;
  return static_cast<T>(cut);
}

// The shortest text of `value` that reads back as the same double, spelled as printf's %g
// spells it with that many significant digits: "0.5", "42", "1e+05", "1e+300", "5e-324",
// "1.7976931348623157e+308", "inf".
std::string shortest_float_text(double value);

}  // namespace kestrava::net
