#pragma once
// The process's resident memory from /proc/self: the current size, and the peak since the last
// reset, for checks that a command's memory stays bounded whatever its input's size.
#include <fstream>
#include <sstream>
#include <string>

namespace kestrava::fakes {

// A value of /proc/self/status in kB ("VmHWM", "VmRSS"), or -1.
inline long status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      std::istringstream in(line.substr(field.size() + 1));
      long kb = 0;
      in >> kb;
      return kb;
    }
  }
  return -1;
}

// Resets the peak (VmHWM) to the current resident size (Linux 4.0 and later).
inline bool reset_peak_memory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

} // namespace kestrava::fakes
