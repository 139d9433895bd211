#pragma once
// The opener facility ("plugin:opener|open_url", "reveal_item_in_dir"): addresses go to the
// desktop's handler only when they match the opener's scope. Its page script hands external
// link clicks to open_url.
#include <memory>

#include "shell/facility.h"
#include "shell/opener.h"

namespace kestrava::shell::opener {

// True when `url` matches one of the address patterns ("https://*" and the like); the scheme is
// compared without regard to case.
bool url_allowed(const std::vector<std::string>& patterns, std::string_view url);

// "Not allowed to open url " + the address.
std::string refused_url_text(std::string_view url);

class OpenerFacility : public Facility {
 public:
  explicit OpenerFacility(std::shared_ptr<DesktopOpener> desktop) : desktop_(std::move(desktop)) {}

  std::string_view name() const override { return "opener"; }
  std::string page_script() const override;
  void handle(FacilityCall call) override;

 private:
  std::shared_ptr<DesktopOpener> desktop_;
};

}  // namespace kestrava::shell::opener
