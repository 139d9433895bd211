/*
 * Builds the ten facilities in a fixed order and adds each one, then adds the window defaults. A
 * factory returning null leaves its slot out, because add skips it. Page scripts and exit hooks
 * follow this order.
 */
#include "shell/facility_slots.h"

#include "shell/facilities/facility_set.h"

namespace kestrava::shell {

void register_facilities(FacilityRegistry& registry, Host& host) {
  registry.add(make_sql_facility(host));
  registry.add(make_dialog_facility(host));
  registry.add(make_fs_facility(host));
  registry.add(make_opener_facility(host));
  registry.add(make_updater_facility(host));
  registry.add(make_process_facility(host));
  registry.add(make_single_instance_facility(host));
  registry.add(make_window_state_facility(host));
  registry.add(make_clipboard_facility(host));
  registry.add(make_log_facility(host));
  register_window_defaults(registry, host);
}

}  // namespace kestrava::shell
