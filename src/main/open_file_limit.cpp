/*
 * Lifts the process's soft limit on open descriptors as high as the hard limit allows, reporting
 * only failures.
 */
#include "main/open_file_limit.h"

#include <sys/resource.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "net/local_file.h"

namespace kestrava {
namespace {

// An unlimited hard limit cannot become the soft one: the kernel's own ceiling applies instead.
rlim_t reachable(rlim_t hard) {
  if (hard != RLIM_INFINITY) return hard;
  unsigned long long ceiling = 0;
  // With an infinite hard limit, the kernel's nr_open value is used. Leading spaces are skipped,
  // and a missing or unparsable file yields 0, which falls back to the infinite hard limit.
  if (auto text = net::read_file("/proc/sys/fs/nr_open", 64)) {
    const char* begin = text->data();
    while (begin != text->data() + text->size() && *begin == ' ') ++begin;
    if (std::from_chars(begin, text->data() + text->size(), ceiling).ec != std::errc()) ceiling = 0;
  }
  return ceiling > 0 ? static_cast<rlim_t>(ceiling) : hard;
}

}  // namespace

std::optional<std::string> raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return std::string("cannot read the open-file limit: ") + std::strerror(errno);
  }
  if (const rlim_t target = reachable(limit.rlim_max); target > limit.rlim_cur) {
    // The hard limit is passed back unchanged; only the soft one moves, and only upward.
    const rlimit raised{target, limit.rlim_max};
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
      return std::string("cannot raise the open-file limit: ") + std::strerror(errno);
    }
  }
  return std::nullopt;
}

}  // namespace kestrava
