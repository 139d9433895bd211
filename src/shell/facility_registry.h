#pragma once
// The registered facilities, in registration order, and the routing of their page commands
// ("plugin:FACILITY|COMMAND") through the permission set.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "main/permissions.h"
#include "shell/facility.h"

namespace kestrava::shell {

class FacilityRegistry {
 public:
  using PermissionCheck =
      std::function<permissions::Verdict(std::string_view key, std::string_view window_label)>;
  explicit FacilityRegistry(PermissionCheck check = permissions::check) : check_(std::move(check)) {}

  // Appends a facility; a null one (a slot not built) is skipped.
  void add(std::unique_ptr<Facility> facility);

  Facility* find(std::string_view name) const;
  std::size_t size() const { return facilities_.size(); }

  // Every non-empty page script, in registration order.
  std::vector<std::string> page_scripts() const;

  // False when `name` is not a facility command (it does not begin "plugin:"). Otherwise the
  // call is answered exactly once through `reply`: the ACL refusal when the permission set does
  // not allow it for `window_label` or no facility of that name is registered, else by the
  // facility's handle().
  bool route(std::string_view name, Json args, std::string_view window_label, Reply reply) const;

  void window_created(Window& window) const;
  void exit() const;  // each facility's on_exit, in registration order

 private:
  PermissionCheck check_;
  std::vector<std::unique_ptr<Facility>> facilities_;
};

}  // namespace kestrava::shell
