#pragma once
// The process's limit on open descriptors. Every transfer holds a few (its socket and the name
// resolver's), and any number of commands may wait on the network at once, so the usual soft
// limit of 1,024 would let a few hundred silent hosts make every other request fail.
#include <optional>
#include <string>

namespace kestrava {

// Raises the soft limit to the hard one, once at start. Answers why the limit could not be read
// or raised, if it could not (the process then goes on with what it has).
std::optional<std::string> raise_open_file_limit();

}  // namespace kestrava
