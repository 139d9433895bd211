/*
 * Rethrows the exception being handled to read its message; outside a catch block the bare throw
 * calls std::terminate.
 */
#include "main/guarded_call.h"

#include <exception>

namespace kestrava {

std::string failure_text(std::string_view name) {
  std::string what;
  try {
    throw;
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
    what = "an exception of unknown type";
  }
  return "Command " + std::string(name) + " failed: " + what;
}

}  // namespace kestrava
