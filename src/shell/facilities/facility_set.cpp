#include "shell/facilities/facility_set.h"

#include <system_error>

#include "shell/app_folders.h"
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
#include "shell/lifecycle.h"

namespace kestrava::shell {

FacilityKit::FacilityKit(PlatformParts platform, const Endpoints& endpoints)
    : platform_(std::move(platform)), endpoints_(endpoints) {}

std::unique_ptr<Facility> FacilityKit::sql() const {
  return std::make_unique<sql::SqlFacility>(roaming_folder());
}

std::unique_ptr<Facility> FacilityKit::dialog() const {
  return std::make_unique<dialog::DialogFacility>(platform_.dialogs, admitted_);
}

std::unique_ptr<Facility> FacilityKit::fs() const {
  return std::make_unique<fs::FsFacility>(admitted_, resources_);
}

std::unique_ptr<Facility> FacilityKit::opener() const {
  return std::make_unique<opener::OpenerFacility>(platform_.opener);
}

std::unique_ptr<Facility> FacilityKit::updater() const {
  std::error_code error;
  auto temp = std::filesystem::temp_directory_path(error);
  updater::UpdaterConfig config{endpoints_.update_manifest_url,
                                endpoints_.update_public_key,
                                std::string(kAppVersion),
                                updater::current_platform(),
                                lifecycle::executable_path(),
                                error ? std::filesystem::path("/tmp") : temp};
  return std::make_unique<updater::UpdaterFacility>(std::move(config), events_);
}

std::unique_ptr<Facility> FacilityKit::process() const {
  return std::make_unique<process::ProcessFacility>();
}

std::unique_ptr<Facility> FacilityKit::clipboard() const {
  return std::make_unique<clipboard::ClipboardFacility>(platform_.clipboard);
}

std::vector<std::unique_ptr<Facility>> FacilityKit::window_defaults() const {
  std::vector<std::unique_ptr<Facility>> out;
  out.push_back(std::make_unique<app::AppFacility>());
  out.push_back(std::make_unique<events::EventFacility>(events_));
  out.push_back(std::make_unique<unavailable::UnavailableFacility>("image", "image handles"));
  out.push_back(std::make_unique<unavailable::UnavailableFacility>("menu", "menus"));
  out.push_back(std::make_unique<path::PathFacility>());
  out.push_back(std::make_unique<unavailable::ResourcesFacility>(resources_));
  out.push_back(std::make_unique<unavailable::UnavailableFacility>("tray", "tray icon"));
  out.push_back(std::make_unique<window::WebviewFacility>(platform_.windows));
  out.push_back(std::make_unique<window::WindowFacility>(platform_.windows));
  return out;
}

}  // namespace kestrava::shell
