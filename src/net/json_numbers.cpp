#include "net/json_numbers.h"

#include <charconv>
#include <system_error>

namespace kestrava::net {

std::optional<double> json_f64(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_float:
      return value.get_ref<const Json::number_float_t&>();
    case Json::value_t::number_integer:
      return static_cast<double>(value.get_ref<const Json::number_integer_t&>());
    case Json::value_t::number_unsigned:
      return static_cast<double>(value.get_ref<const Json::number_unsigned_t&>());
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> json_i64(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned())
    return value.get_ref<const Json::number_integer_t&>();
  if (value.is_number_unsigned()) {
    const auto number = value.get_ref<const Json::number_unsigned_t&>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> json_u64(const Json& value) {
  if (value.is_number_unsigned()) return value.get_ref<const Json::number_unsigned_t&>();
  if (value.is_number_integer()) {
    const auto number = value.get_ref<const Json::number_integer_t&>();
    if (number < 0) return std::nullopt;
    return static_cast<std::uint64_t>(number);
  }
  return std::nullopt;
}

std::string shortest_float_text(double value) {
  // 17 significant digits always read back; fewer often do. from_chars reads a subnormal number
  // as it is and answers result_out_of_range, instead of throwing, for a text beyond the double
  // range (2e+308 for the largest double cut to one digit).
  char text[64];
  for (int digits = 1; digits <= 17; ++digits) {
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    if (written.ec != std::errc()) break;
    double back = 0;
    const auto read = std::from_chars(text, written.ptr, back);
    if ((read.ec == std::errc() && read.ptr == written.ptr && back == value) || digits == 17)
      return std::string(text, written.ptr);
  }
  // Not reached for any double: 64 bytes hold every %g text of 17 digits.
  return std::to_string(value);
}

}  // namespace kestrava::net
