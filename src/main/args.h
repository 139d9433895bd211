#pragma once
// Reading command arguments by camelCase key, with the bridge's refusal texts:
//   "command NAME missing required key KEY"
//   "invalid args `KEY` for command `NAME`: DESCRIPTION"
//   "invalid args for command `NAME`: invalid type: sequence, expected a map of named arguments"
//     (arguments that are not an object at all; absent or null arguments read as none)
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "main/command_result.h"
#include "net/http_client.h"
#include "publishing/play_records.h"

namespace kestrava::args {

template <typename T>
using Read = std::expected<T, std::string>;

// Describes how a JSON value fails the expectation, as the JSON reader words it:
// "invalid type: string \"50\", expected u32".
std::string describe_invalid_type(const Json& value, std::string_view expected);
// A value as those descriptions quote it: "floating point `1e+300`", "integer `-1`", "map".
std::string describe_value(const Json& value);

// Keys whose text names a local file; such a text may not hold a NUL character.
bool names_local_path(std::string_view key);
inline constexpr std::string_view kNulInPath = "a path may not contain a NUL character";
// Keys whose text is an address fetched as given; such a text may not hold a NUL character
// either (net::kNulInAddress).
bool names_address(std::string_view key);
// Keys whose text becomes one segment of a request's address (a Notion page id, a Play package
// name, edit id, language, track or image type). No such name or id holds a control character:
// one that does is refused before anything is sent, instead of being sent percent-encoded.
bool names_address_segment(std::string_view key);
inline constexpr std::string_view kControlInAddressSegment = net::kControlInAddress;

class ArgReader {
 public:
  ArgReader(std::string_view command, const Json& args) : command_(command), args_(args) {}

  Read<std::string> text(std::string_view key) const;
  Read<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
  Read<std::optional<std::uint64_t>> optional_usize(std::string_view key) const;
  Read<std::optional<double>> optional_f64(std::string_view key) const;
  // A number above 0 and below 1, or not given.
  Read<std::optional<double>> optional_fraction(std::string_view key) const;
  Read<Listing> listing(std::string_view key) const;
  Read<AppDetails> details(std::string_view key) const;

  std::string missing(std::string_view key) const;
  std::string invalid(std::string_view key, std::string_view description) const;
  // The refusal when the arguments as a whole are not an object, else nothing.
  std::optional<std::string> shape_error() const;

 private:
  const Json* find(std::string_view key) const;

  std::string_view command_;
  const Json& args_;
};

}  // namespace kestrava::args
