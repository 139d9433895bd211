/*
 * Answers the app facility's commands from the fixed identity constants: name, version (also under
 * shell_version) and identifier as texts, and bundle_type as null. Listener registration and any
 * other command reply with a failure naming the command.
 */
#include "shell/facilities/app/app_facility.h"

#include "main/app_identity.h"

namespace kestrava::shell::app {

void AppFacility::handle(FacilityCall call) {
  const auto& c = call.command;
  if (c == "name") return call.reply(Json(std::string(identity::kProductName)));
  if (c == "version" || c == "shell_version") return call.reply(Json(std::string(identity::kVersion)));
  if (c == "identifier") return call.reply(Json(std::string(identity::kIdentifier)));
  // A plain executable, not one of the platform's package formats.
  if (c == "bundle_type") return call.reply(Json(nullptr));
  if (c == "register_listener" || c == "remove_listener")
    return call.reply(fail("Kestrava has no application events to listen to (plugin:app|" + c + ")"));
  call.reply(fail("Command plugin:app|" + c + " not found"));
}

}  // namespace kestrava::shell::app
