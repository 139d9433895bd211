/*
 * A weak default that gives empty parts; a strong definition linked in replaces it.
 */
#include "shell/platform_parts.h"

namespace kestrava::shell {

__attribute__((weak)) PlatformParts make_platform_parts(Host&) { return {}; }

}  // namespace kestrava::shell
