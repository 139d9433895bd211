#include "shell/facility_slots.h"

namespace kestrava::shell {

// Defaults for the slots whose facility is not linked into this build.
#define KST_EMPTY_SLOT(factory) \
  __attribute__((weak)) FacilityPtr factory(Host&) { return nullptr; }

KST_EMPTY_SLOT(make_sql_facility)
KST_EMPTY_SLOT(make_dialog_facility)
KST_EMPTY_SLOT(make_fs_facility)
KST_EMPTY_SLOT(make_opener_facility)
KST_EMPTY_SLOT(make_updater_facility)
KST_EMPTY_SLOT(make_process_facility)
KST_EMPTY_SLOT(make_clipboard_facility)

#undef KST_EMPTY_SLOT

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
}

}  // namespace kestrava::shell
