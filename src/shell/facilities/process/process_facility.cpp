#include "shell/facilities/process/process_facility.h"

#include <limits>

#include "shell/facilities/facility_args.h"
#include "shell/lifecycle.h"

namespace kestrava::shell::process {

void ProcessFacility::handle(FacilityCall call) {
  if (call.command == "exit") {
    FacilityArgs in("plugin:process|exit", call.args);
    auto code = in.optional_i64("code");
    if (!code) return call.reply(fail(code.error()));
    const auto value = code->value_or(0);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
      return call.reply(fail(in.invalid("code", "the exit code is out of range")));
    // The answer goes out first; the page may not see it if the loop ends before it is posted.
    call.reply(Json(nullptr));
    lifecycle::request_exit(static_cast<int>(value));
    return;
  }
  if (call.command == "restart") {
    call.reply(Json(nullptr));
    lifecycle::request_restart();
    return;
  }
  call.reply(fail("Command plugin:process|" + call.command + " not found"));
}

}  // namespace kestrava::shell::process
