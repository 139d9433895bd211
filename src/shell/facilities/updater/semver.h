#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-PRE][+BUILD]) and their precedence.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrava::shell::updater {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
};

// A leading "v" is accepted; build metadata is read and ignored. Nothing for anything else.
std::optional<Version> parse_version(std::string_view text);

// <0, 0, >0 by precedence: a pre-release sorts below its release; numeric identifiers compare
// as numbers and below alphanumeric ones; a longer pre-release list wins a tie.
int compare(const Version& a, const Version& b);

}  // namespace kestrava::shell::updater
