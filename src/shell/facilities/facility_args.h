#pragma once
// Reading a facility call's arguments by key, with the bridge's refusal texts (the same as the
// own commands'), naming the command by its whole key ("plugin:fs|read_file"). The values handed
// out are copied without recursion: the page's arguments may nest at any depth.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "main/args.h"
#include "net/json_numbers.h"

namespace kestrava::shell {

class FacilityArgs {
 public:
  FacilityArgs(std::string key, const Json& args) : key_(std::move(key)), args_(args) {}

  args::Read<std::string> text(std::string_view name) const;
  args::Read<std::optional<std::string>> optional_text(std::string_view name) const;
  args::Read<std::optional<bool>> optional_bool(std::string_view name) const;
  args::Read<std::optional<std::int64_t>> optional_i64(std::string_view name) const;
  args::Read<std::uint64_t> u64(std::string_view name) const;
  // An absent or null array reads as an empty one.
  args::Read<Json> array_or_empty(std::string_view name) const;
  // An absent or null object reads as an empty one.
  args::Read<Json> object_or_empty(std::string_view name) const;
  // Any JSON value; absent reads as null.
  Json value(std::string_view name) const;

  std::string missing(std::string_view name) const;
  std::string invalid(std::string_view name, std::string_view description) const;
  const std::string& key() const { return key_; }

 private:
  const Json* find(std::string_view name) const;

  std::string key_;
  const Json& args_;
};

}  // namespace kestrava::shell
