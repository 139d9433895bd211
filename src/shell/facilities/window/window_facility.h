#pragma once
// The window and webview query facilities ("plugin:window|...", "plugin:webview|..."). Of the
// commands that change a window only the maximise toggle is allowed.
#include <memory>

#include "shell/facility.h"
#include "shell/window_host.h"

namespace kestrava::shell::window {

class WindowFacility : public Facility {
 public:
  explicit WindowFacility(std::shared_ptr<WindowHost> host) : host_(std::move(host)) {}
  std::string_view name() const override { return "window"; }
  void handle(FacilityCall call) override;

 private:
  std::shared_ptr<WindowHost> host_;
};

class WebviewFacility : public Facility {
 public:
  explicit WebviewFacility(std::shared_ptr<WindowHost> host) : host_(std::move(host)) {}
  std::string_view name() const override { return "webview"; }
  void handle(FacilityCall call) override;

 private:
  std::shared_ptr<WindowHost> host_;
};

Json monitor_json(const MonitorInfo& monitor);

}  // namespace kestrava::shell::window
