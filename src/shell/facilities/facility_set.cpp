/*
 * Holds the factories for the slotted facilities and registers the window's default set.
 * Process-wide state lives in two function-local statics, which the language builds once even when
 * several threads call at the same time. The platform parts are built from whichever Host asks
 * first. The shared state holds one admitted-paths set and one resource table by shared_ptr. The
 * dialog and fs facilities share the paths, so a path the user picks in a dialog becomes readable
 * by fs. Fs and the resources facility share the table, so a number one hands out names the same
 * object in the other.
 */
#include "shell/facilities/facility_set.h"

#include <system_error>

#include "main/app_identity.h"
#include "shell/executable.h"
#include "shell/facilities/app/app_facility.h"
#include "shell/facilities/clipboard/clipboard_facility.h"
#include "shell/facilities/dialog/dialog_facility.h"
#include "shell/facilities/event/event_facility.h"
#include "shell/facilities/fs/fs_facility.h"
#include "shell/facilities/opener/opener_facility.h"
#include "shell/facilities/path/path_facility.h"
#include "shell/facilities/process/process_facility.h"
#include "shell/facilities/sql/sql_facility.h"
#include "shell/facilities/unavailable/resources_facility.h"
#include "shell/facilities/unavailable/unavailable_facility.h"
#include "shell/facilities/updater/updater_facility.h"
#include "shell/facilities/window/window_facility.h"
#include "shell/facility_slots.h"
#include "shell/platform_parts.h"

namespace kestrava::shell {
namespace {

// The platform parts are made once, for the first facility that needs them.
const PlatformParts& platform(Host& host) {
  // Later calls ignore their host argument and return the parts made for the first one.
  static const PlatformParts parts = make_platform_parts(host);
  return parts;
}

}  // namespace

SharedFacilityState& shared_facility_state() {
  static SharedFacilityState state;
  return state;
}

FacilityPtr make_sql_facility(Host& host) {
  return std::make_unique<sql::SqlFacility>(host.dirs().roaming);
}

FacilityPtr make_dialog_facility(Host& host) {
  // This is the same AdmittedPaths object that make_fs_facility passes to fs.
  return std::make_unique<dialog::DialogFacility>(platform(host).dialogs, shared_facility_state().admitted);
}

FacilityPtr make_fs_facility(Host&) {
  auto& shared = shared_facility_state();
  return std::make_unique<fs::FsFacility>(shared.admitted, shared.resources);
}

FacilityPtr make_opener_facility(Host& host) {
  return std::make_unique<opener::OpenerFacility>(platform(host).opener);
}

FacilityPtr make_updater_facility(Host& host) {
  // When the temp directory cannot be found, the error code is set and "/tmp" is used instead of
  // the empty result.
  std::error_code error;
  auto temp = std::filesystem::temp_directory_path(error);
  updater::UpdaterConfig config{host.endpoints().update_manifest_url,
                                host.endpoints().update_public_key,
                                std::string(identity::kVersion),
                                updater::current_platform(),
                                installed_executable(),
                                error ? std::filesystem::path("/tmp") : temp};
  // The emit callback holds the host by reference, so the host must outlive the updater facility.
  return std::make_unique<updater::UpdaterFacility>(
      std::move(config), [&host](std::string_view event, Json payload) { host.emit(event, std::move(payload)); });
}

FacilityPtr make_process_facility(Host& host) { return std::make_unique<process::ProcessFacility>(host); }

FacilityPtr make_clipboard_facility(Host& host) {
  return std::make_unique<clipboard::ClipboardFacility>(platform(host).clipboard);
}

// Adds nine facilities. Image, menu and tray are answered by UnavailableFacility, each named with
// a description.
void register_window_defaults(FacilityRegistry& registry, Host& host) {
  registry.add(std::make_unique<app::AppFacility>());
  registry.add(std::make_unique<events::EventFacility>(host));
  registry.add(std::make_unique<unavailable::UnavailableFacility>("image", "image handles"));
  registry.add(std::make_unique<unavailable::UnavailableFacility>("menu", "menus"));
  registry.add(std::make_unique<path::PathFacility>());
  // This facility gets the table that fs stores its open files and line readers in.
  registry.add(std::make_unique<unavailable::ResourcesFacility>(shared_facility_state().resources));
  registry.add(std::make_unique<unavailable::UnavailableFacility>("tray", "tray icon"));
  // The webview and window facilities are both built on the same platform windows object.
  registry.add(std::make_unique<window::WebviewFacility>(platform(host).windows));
  registry.add(std::make_unique<window::WindowFacility>(platform(host).windows));
}

}  // namespace kestrava::shell
