// Temporary start-up until the GTK shell lands: no window yet.
#include <cstdio>

#include "main/run.h"

namespace kestrava {
int run(int, char**) {
  std::fputs("error while running Kestrava\n", stderr);
  return 1;
}
}  // namespace kestrava
