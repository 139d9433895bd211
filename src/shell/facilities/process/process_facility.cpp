/*
 * Serves exit and restart: each replies null first, then hands control to the Host, so the page's
 * call can resolve before the application ends.
 */
#include "shell/facilities/process/process_facility.h"

#include <limits>

#include "shell/facilities/facility_args.h"

namespace kestrava::shell::process {

void ProcessFacility::handle(FacilityCall call) {
  if (call.command == "exit") {
    FacilityArgs in("plugin:process|exit", call.args);
    auto code = in.optional_i64("code");
    if (!code) return call.reply(fail(code.error()));
    const auto value = code->value_or(0);
    // A code beyond int's range, such as 2^31, is refused rather than cast; a missing code exits
    // with 0.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
      return call.reply(fail(in.invalid("code", "the exit code is out of range")));
    // The answer is queued before the exit; the page may be gone before it arrives.
    call.reply(Json(nullptr));
    host_.exit(static_cast<int>(value));
    return;
  }
  if (call.command == "restart") {
    call.reply(Json(nullptr));
    host_.restart();
    return;
  }
  call.reply(fail("Command plugin:process|" + call.command + " not found"));
}

}  // namespace kestrava::shell::process
