#pragma once
// The one place where a number changes its form: a JSON number becomes a C++ integer or double,
// and a double becomes text. Nothing here throws and nothing converts out of range: a value the
// type asked for cannot hold is no value at all, for the caller to refuse in its own words.
//
// Elsewhere in src/ nobody calls std::stod and its kin (they throw on a subnormal number such as
// 5e-324, and std::stoi on any text beyond int), nor the JSON type's numeric get<T>() or
// value(key, default) (the first casts a double outside T's range, which is undefined, the second
// throws on a value of another type). A guard test scans the sources for them.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <utility>

#include <nlohmann/json.hpp>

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
