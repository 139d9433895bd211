#pragma once
// A command body that throws is a programming error, but it must cost that one call its answer,
// never the process: every thread that runs bodies (the task runtime's workers, a facility's own
// worker, the main thread's facility calls) runs them through guarded(), so whatever is thrown
// becomes the call's error text.
#include <string>
#include <string_view>
#include <utility>

#include "main/command_result.h"

namespace kestrava {

// "Command NAME failed: WHAT" for the exception being handled; only valid inside a catch block.
std::string failure_text(std::string_view name);

// The result of `body`, or the failure text of whatever it throws.
template <typename Body>
CommandResult guarded(std::string_view name, Body&& body) {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return fail(failure_text(name));
  }
}

}  // namespace kestrava
