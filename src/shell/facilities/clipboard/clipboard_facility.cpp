/*
 * Routes clipboard commands to the shared Clipboard, and without one every command fails.
 * write_text reads its text argument, writes it and replies null at once. read_text answers later
 * from the clipboard's callback, and other commands fail as not found.
 */
#include "shell/facilities/clipboard/clipboard_facility.h"

#include "shell/facilities/facility_args.h"

namespace kestrava::shell::clipboard {

void ClipboardFacility::handle(FacilityCall call) {
  if (!clipboard_) return call.reply(fail("the clipboard is not available in this build"));
  if (call.command == "write_text") {
    FacilityArgs in("plugin:clipboard-manager|write_text", call.args);
    auto text = in.text("text");
    if (!text) return call.reply(fail(text.error()));
    clipboard_->write_text(*text);
    return call.reply(Json(nullptr));
  }
  if (call.command == "read_text") {
    // The reply moves into a shared pointer so the callback, stored as a std::function that must
    // be copyable, can hold it and answer after handle returns.
    auto reply = std::make_shared<Reply>(std::move(call.reply));
    clipboard_->read_text([reply](std::optional<std::string> text) {
      if (!text) return (*reply)(fail("the clipboard holds no text"));
      (*reply)(Json(std::move(*text)));
    });
    return;
  }
  call.reply(fail("Command plugin:clipboard-manager|" + call.command + " not found"));
}

}  // namespace kestrava::shell::clipboard
