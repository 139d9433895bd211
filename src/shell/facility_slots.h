#pragma once
// The ten facilities in their registration order. Each slot is a factory; a facility module
// provides its factory by defining the function (a strong symbol replaces the default, which
// answers nullptr: the slot stays empty until its facility is built).
#include <memory>

#include "shell/facility.h"
#include "shell/facility_registry.h"
#include "shell/host.h"

namespace kestrava::shell {

using FacilityPtr = std::unique_ptr<Facility>;

FacilityPtr make_sql_facility(Host& host);
FacilityPtr make_dialog_facility(Host& host);
FacilityPtr make_fs_facility(Host& host);
FacilityPtr make_opener_facility(Host& host);
FacilityPtr make_updater_facility(Host& host);
FacilityPtr make_process_facility(Host& host);
// Ends the process with code 0 when another instance already runs (after handing over).
FacilityPtr make_single_instance_facility(Host& host);
FacilityPtr make_window_state_facility(Host& host);
FacilityPtr make_clipboard_facility(Host& host);
FacilityPtr make_log_facility(Host& host);

// Creates and adds all ten, in the order above, then the window's default set (app, event,
// image, menu, path, resources, tray, webview, window).
void register_facilities(FacilityRegistry& registry, Host& host);

}  // namespace kestrava::shell
