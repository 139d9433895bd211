/*
 * Handles only close. The rid must be an unsigned number naming an entry in the shared
 * ResourceTable, which removes that entry; at exit the whole table is cleared.
 */
#pragma once
// "plugin:resources|close": drops an object the page holds by number (an open file, a reader).
#include <memory>

#include "shell/facilities/facility_args.h"
#include "shell/facility.h"
#include "shell/resources.h"

namespace kestrava::shell::unavailable {

class ResourcesFacility : public Facility {
 public:
  explicit ResourcesFacility(std::shared_ptr<ResourceTable> table) : table_(std::move(table)) {}
  std::string_view name() const override { return "resources"; }
  void handle(FacilityCall call) override {
    if (call.command != "close") return call.reply(fail("Command plugin:resources|" + call.command + " not found"));
    FacilityArgs in("plugin:resources|close", call.args);
    auto rid = in.u64("rid");
    if (!rid) return call.reply(fail(rid.error()));
    // Ids above 32 bits cannot name an entry, and they get the same answer as an unknown id.
    if (*rid > 0xffffffffu || !table_->close(static_cast<std::uint32_t>(*rid)))
      return call.reply(fail("no resource with id " + std::to_string(*rid)));
    call.reply(Json(nullptr));
  }
  void on_exit() override { table_->clear(); }

 private:
  std::shared_ptr<ResourceTable> table_;
};

}  // namespace kestrava::shell::unavailable
