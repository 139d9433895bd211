#pragma once
// The factories of the facilities in this folder (the slots of shell/facility_slots.h and the
// window's default set), and what those facilities share: the paths the dialogs admit to the
// file system, and the objects the page holds by number.
#include <memory>

#include "shell/facilities/fs/fs_scope.h"
#include "shell/facility_registry.h"
#include "shell/host.h"
#include "shell/resources.h"

namespace kestrava::shell {

struct SharedFacilityState {
  std::shared_ptr<fs::AdmittedPaths> admitted = std::make_shared<fs::AdmittedPaths>();
  std::shared_ptr<ResourceTable> resources = std::make_shared<ResourceTable>();
};

// One per process.
SharedFacilityState& shared_facility_state();

// The window's default set, after the ten: app, event, image, menu, path, resources, tray,
// webview, window.
void register_window_defaults(FacilityRegistry& registry, Host& host);

}  // namespace kestrava::shell
