#pragma once
// Pure parts of the bundle and track commands.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "main/command_result.h"

namespace kestrava::play {

// An unsigned 64-bit decimal: one optional "+", then ASCII digits only; leading zeros allowed.
std::optional<std::uint64_t> parse_version_code(std::string_view text);

// The version code to release, or the text for a bad one ("Invalid version code: '…'", or the
// must-be-positive text for 0).
std::expected<std::uint64_t, std::string> release_version_code(std::string_view text);

// The track PUT body: the one release with the version code as a JSON number, "inProgress" with
// the fraction when one was given, else "completed" with null.
Json track_update_body(std::string_view track, std::uint64_t version_code,
                       std::optional<double> user_fraction);

} // namespace kestrava::play
