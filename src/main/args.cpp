/*
 * Reads and checks the named arguments the page sends with a command. ArgReader holds the
 * command's name and its argument JSON; each typed reader first checks with shape_error that the
 * arguments are an object or null, then looks up its key and forms error texts through missing and
 * invalid, whose wording comes from describe_invalid_type and unexpected_text. Unsigned numbers go
 * through read_unsigned with a bound per type, and the two record readers walk a table of field
 * names and member pointers. Keys that name local paths, addresses or address segments get extra
 * checks for NUL or control characters.
 */
#include "main/args.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "net/http_client.h"
#include "net/json_reader.h"

namespace kestrava::args {
namespace {

// Shortest round-trip text, always with a decimal point or an exponent: 42.0, 1.5, 1e+300.
std::string float_text(double value) {
  std::string text = net::shortest_float_text(value);
  // 42 prints as "42" and becomes "42.0"; a text holding an exponent, or an n as in inf or nan, is
  // left as is.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

// Scalars are quoted (the page's arguments are no secret); other values are named by kind.
std::string unexpected_text(const Json& value) {
  // Example: true gives "boolean `true`", and the string ab gives `string "ab"`; arrays, objects
  // and null give only their kind from json_kind.
  switch (value.type()) {
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(*net::json_i64(value)) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(*net::json_u64(value)) + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_text(*net::json_f64(value)) + "`";
    case Json::value_t::string:
      // dump quotes the string and escapes quotes and control characters, so the text stays on one
      // line.
      return "string " + Json(value.get<std::string>()).dump();
    default:
      return net::json_kind(value);
  }
}

// Reads an unsigned integer no larger than `max`, as the JSON reader does for u32 / usize.
Read<std::optional<std::uint64_t>> read_unsigned(const ArgReader& reader, const Json* value,
                                                 std::string_view key, std::uint64_t max,
                                                 std::string_view expected) {
  // An absent or null value is no error: it reads as an empty optional.
  if (value == nullptr || value->is_null()) return std::optional<std::uint64_t>{};
  auto out_of_range = [&](const std::string& number) {
    return std::unexpected(reader.invalid(
        key, "invalid value: integer `" + number + "`, expected " + std::string(expected)));
  };
  if (auto number = net::json_u64(*value)) {
    // Example for u32: 4294967296 gives "invalid value: integer `4294967296`, expected u32".
    if (*number > max) return out_of_range(std::to_string(*number));
    return std::optional<std::uint64_t>{*number};
  }
  // A negative integer fails with the same range wording, for example "integer `-1`".
  if (auto negative = net::json_i64(*value)) return out_of_range(std::to_string(*negative));
  // Anything else, such as a string, is a type error.
  return std::unexpected(reader.invalid(key, describe_invalid_type(*value, expected)));
}

// Reads the optional text fields of a record object; the first ill-typed field is the error.
template <typename Record, typename Fields>
Read<Record> read_record(const ArgReader& reader, const Json* value, std::string_view key,
                         std::string_view struct_name, const Fields& fields) {
  // A record argument is required; a null passes this check and then fails the object test below
  // as an invalid type.
  if (value == nullptr) return std::unexpected(reader.missing(key));
  if (!value->is_object()) {
    return std::unexpected(
        reader.invalid(key, describe_invalid_type(*value, "struct " + std::string(struct_name))));
  }
  Record record;
  for (const auto& [name, member] : fields) {
    auto it = value->find(name);
    // An absent or null field is skipped and keeps its default value in the record.
    if (it == value->end() || it->is_null()) continue;
    if (!it->is_string()) {
      return std::unexpected(reader.invalid(key, describe_invalid_type(*it, "a string")));
    }
    // A member that becomes part of an address (a listing's language) is refused as the same
    // argument given on its own would be.
    if (names_address_segment(name) && net::has_control_character(it->template get_ref<const std::string&>()))
      return std::unexpected(reader.invalid(key, kControlInAddressSegment));
    // Fields are read in table order, so the first bad field in that order is the one reported.
    record.*member = it->template get<std::string>();
  }
  return record;
}

}  // namespace

std::string describe_value(const Json& value) { return unexpected_text(value); }

std::string describe_invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + unexpected_text(value) + ", expected " + std::string(expected);
}

bool names_local_path(std::string_view key) {
  // Keys whose text is checked for an embedded NUL before it is used as a local path.
  return key == "path" || key == "aabPath" || key == "filePath";
}

bool names_address(std::string_view key) { return key == "url"; }

// Keys whose text becomes one segment of a request address, so control characters in them are
// refused.
bool names_address_segment(std::string_view key) {
  return key == "pageId" || key == "packageName" || key == "editId" || key == "language" ||
         key == "track" || key == "imageType";
}

std::optional<std::string> ArgReader::shape_error() const {
  // Null arguments pass, and every required key then reports missing, since find returns nullptr
  // for anything that is not an object.
  if (args_.is_object() || args_.is_null()) return std::nullopt;
  return "invalid args for command `" + std::string(command_) +
         "`: " + describe_invalid_type(args_, "a map of named arguments");
}

const Json* ArgReader::find(std::string_view key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(std::string(key));
  return it == args_.end() ? nullptr : &*it;
}

// Example: "command notion_create_page missing required key title".
std::string ArgReader::missing(std::string_view key) const {
  return "command " + std::string(command_) + " missing required key " + std::string(key);
}

// Example: "invalid args `url` for command `proxy_image`: invalid type: integer `5`, expected a
// string".
std::string ArgReader::invalid(std::string_view key, std::string_view description) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
         "`: " + std::string(description);
}

Read<std::string> ArgReader::text(std::string_view key) const {
  if (auto shape = shape_error()) return std::unexpected(*shape);
  const Json* value = find(key);
  if (value == nullptr) return std::unexpected(missing(key));
  if (!value->is_string()) return std::unexpected(invalid(key, describe_invalid_type(*value, "a string")));
  auto text = value->get<std::string>();
  // The system's calls end a path at its first NUL, so "/etc/passwd\0.json" would open a file
  // other than the one named.
  if (names_local_path(key) && text.find('\0') != std::string::npos)
    return std::unexpected(invalid(key, kNulInPath));
  // Only a NUL is refused in an address; other control characters pass this check.
  if (names_address(key) && text.find('\0') != std::string::npos)
    return std::unexpected(invalid(key, net::kNulInAddress));
  // Segments are checked more strictly than addresses: any control character is refused.
  if (names_address_segment(key) && net::has_control_character(text))
    return std::unexpected(invalid(key, kControlInAddressSegment));
  return text;
}

Read<std::optional<std::uint32_t>> ArgReader::optional_u32(std::string_view key) const {
  if (auto shape = shape_error()) return std::unexpected(*shape);
  // The bound is the u32 maximum, so the narrowing below cannot lose bits.
  auto read = read_unsigned(*this, find(key), key, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!read) return std::unexpected(read.error());
  if (!*read) return std::optional<std::uint32_t>{};
  return std::optional<std::uint32_t>{static_cast<std::uint32_t>(**read)};
}

Read<std::optional<std::uint64_t>> ArgReader::optional_usize(std::string_view key) const {
  if (auto shape = shape_error()) return std::unexpected(*shape);
  // The bound is the full u64 range, so only negative numbers and non-integers fail.
  return read_unsigned(*this, find(key), key, std::numeric_limits<std::uint64_t>::max(), "usize");
}

Read<std::optional<double>> ArgReader::optional_f64(std::string_view key) const {
  if (auto shape = shape_error()) return std::unexpected(*shape);
  const Json* value = find(key);
  if (value == nullptr || value->is_null()) return std::optional<double>{};
  auto number = net::json_f64(*value);
  if (!number) return std::unexpected(invalid(key, describe_invalid_type(*value, "f64")));
  return std::optional<double>{*number};
}

Read<std::optional<double>> ArgReader::optional_fraction(std::string_view key) const {
  auto read = optional_f64(key);
  // An absent value or a failed read passes through unchanged.
  if (!read || !*read) return read;
  // Both ends are excluded, and NaN fails too, since every comparison with it is false: 1.0 gives
  // "invalid value: floating point `1.0`, expected a fraction above 0 and below 1".
  if (!(**read > 0.0 && **read < 1.0)) {
    // find(key) cannot be null here, since a value was read for this key.
    return std::unexpected(invalid(key, "invalid value: " + unexpected_text(*find(key)) +
                                            ", expected a fraction above 0 and below 1"));
  }
  return read;
}

Read<Listing> ArgReader::listing(std::string_view key) const {
  if (auto shape = shape_error()) return std::unexpected(*shape);
  // The fields read and their members come from records::kListingFields.
  return read_record<Listing>(*this, find(key), key, "Listing", records::kListingFields);
}

Read<AppDetails> ArgReader::details(std::string_view key) const {
  if (auto shape = shape_error()) return std::unexpected(*shape);
  return read_record<AppDetails>(*this, find(key), key, "AppDetails", records::kAppDetailsFields);
}

}  // namespace kestrava::args
