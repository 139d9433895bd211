#pragma once
// The process's limit on open descriptors. Every transfer holds a few (its socket and the name
// resolver's), and any number of commands may wait on the network at once, so the usual soft
// limit of 1,024 would let a few hundred silent hosts make every other request fail.
#include <string>

namespace kestrava {

struct OpenFileLimit {
  unsigned long long soft = 0;
  unsigned long long hard = 0;
};

// Raises the soft limit to the hard one, once at start. Returns the limits in force afterwards,
// or why they could not be read or raised (the process then goes on with what it has).
OpenFileLimit raise_open_file_limit(std::string* problem = nullptr);

}  // namespace kestrava
