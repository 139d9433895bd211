#include "main/permissions.h"

namespace kestrava::permissions {

// Until the facilities are registered, nothing of them is allowed.
Verdict check(std::string_view, std::string_view) { return {}; }

std::string refusal_text(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

}  // namespace kestrava::permissions
