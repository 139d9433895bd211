/*
 * Wraps a call's argument object together with the command key, and leaves the wording of
 * "missing" and "invalid" refusals to an args::ArgReader built afresh on each call. Each typed
 * reader first asks ArgReader whether the arguments have the wrong shape, then looks the key up.
 * An optional value that is absent or null reads as none, and a wrong type becomes an invalid text
 * naming the type expected. Arrays, objects and raw values are handed out through net::copy_json.
 * args_ is a reference, so the Json it names must outlive this object.
 */
#include "shell/facilities/facility_args.h"

#include "net/json_reader.h"

namespace kestrava::shell {

// Arguments that are not an object have no keys, so every lookup gives nullptr. The pointer points
// into args_ itself.
const Json* FacilityArgs::find(std::string_view name) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(std::string(name));
  return it == args_.end() ? nullptr : &*it;
}

std::string FacilityArgs::missing(std::string_view name) const {
  return args::ArgReader(key_, args_).missing(name);
}

std::string FacilityArgs::invalid(std::string_view name, std::string_view description) const {
  return args::ArgReader(key_, args_).invalid(name, description);
}

args::Read<std::string> FacilityArgs::text(std::string_view name) const {
  return args::ArgReader(key_, args_).text(name);
}

args::Read<std::optional<std::string>> FacilityArgs::optional_text(std::string_view name) const {
  // A shape error is reported first, so a call whose arguments are not an object never reaches the
  // key lookup.
  if (auto shape = args::ArgReader(key_, args_).shape_error()) return std::unexpected(*shape);
  const Json* v = find(name);
  if (v == nullptr || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return std::unexpected(invalid(name, args::describe_invalid_type(*v, "a string")));
  auto text = v->get<std::string>();
  // Only names that args::names_local_path picks out are checked for NUL, because a path with an
  // embedded NUL would be cut short when handed to the OS.
  if (args::names_local_path(name) && text.find('\0') != std::string::npos)
    return std::unexpected(invalid(name, args::kNulInPath));
  return std::optional<std::string>{std::move(text)};
}

args::Read<std::optional<bool>> FacilityArgs::optional_bool(std::string_view name) const {
  if (auto shape = args::ArgReader(key_, args_).shape_error()) return std::unexpected(*shape);
  const Json* v = find(name);
  if (v == nullptr || v->is_null()) return std::optional<bool>{};
  if (!v->is_boolean()) return std::unexpected(invalid(name, args::describe_invalid_type(*v, "a boolean")));
  return std::optional<bool>{v->get<bool>()};
}

args::Read<std::optional<std::int64_t>> FacilityArgs::optional_i64(std::string_view name) const {
  if (auto shape = args::ArgReader(key_, args_).shape_error()) return std::unexpected(*shape);
  const Json* v = find(name);
  if (v == nullptr || v->is_null()) return std::optional<std::int64_t>{};
  // Every in-range integer is taken here. An integer that is left over can only be an unsigned one
  // past the i64 limit. For example, 9223372036854775808 is refused as "invalid value: integer
  // `9223372036854775808`, expected i64".
  if (auto number = net::json_i64(*v)) return std::optional<std::int64_t>{*number};
  if (v->is_number_integer())  // above the i64 range
    return std::unexpected(invalid(name, "invalid value: integer `" + std::to_string(*net::json_u64(*v)) +
                                             "`, expected i64"));
  return std::unexpected(invalid(name, args::describe_invalid_type(*v, "i64")));
}

args::Read<std::uint64_t> FacilityArgs::u64(std::string_view name) const {
  if (auto shape = args::ArgReader(key_, args_).shape_error()) return std::unexpected(*shape);
  const Json* v = find(name);
  // Unlike the optional readers, null does not count as absent here. It goes on to json_u64 and is
  // reported from there.
  if (v == nullptr) return std::unexpected(missing(name));
  if (auto number = net::json_u64(*v)) return *number;
  return std::unexpected(invalid(name, args::describe_invalid_type(*v, "u64")));
}

args::Read<Json> FacilityArgs::array_or_empty(std::string_view name) const {
  if (auto shape = args::ArgReader(key_, args_).shape_error()) return std::unexpected(*shape);
  const Json* v = find(name);
  if (v == nullptr || v->is_null()) return Json::array();
  if (!v->is_array()) return std::unexpected(invalid(name, args::describe_invalid_type(*v, "a sequence")));
  // A copy is returned, so the caller may change it without touching the call's arguments.
  return net::copy_json(*v);
}

args::Read<Json> FacilityArgs::object_or_empty(std::string_view name) const {
  if (auto shape = args::ArgReader(key_, args_).shape_error()) return std::unexpected(*shape);
  const Json* v = find(name);
  if (v == nullptr || v->is_null()) return Json::object();
  if (!v->is_object()) return std::unexpected(invalid(name, args::describe_invalid_type(*v, "a map")));
  return net::copy_json(*v);
}

// No shape check is made. An absent key, or arguments that are not an object, give a default Json,
// which is null.
Json FacilityArgs::value(std::string_view name) const {
  const Json* v = find(name);
  return v == nullptr ? Json() : net::copy_json(*v);
}

}  // namespace kestrava::shell
