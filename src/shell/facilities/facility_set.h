#pragma once
// The facilities this folder provides, made with what they share: the dialog-admitted paths
// (dialog → fs), the page's resources (fs ↔ resources), the event hub (event, updater, and the
// shell's drag-and-drop), and the platform parts the shell supplies. The shell registers them in
// its order: sql, dialog, fs, opener, updater, process, (single instance, window state),
// clipboard, (log), then the window's default set (app, event, image, menu, path, resources,
// tray, webview, window).
#include <memory>
#include <vector>

#include "main/endpoints.h"
#include "shell/clipboard.h"
#include "shell/dialogs.h"
#include "shell/facilities/event/event_hub.h"
#include "shell/facilities/fs/fs_scope.h"
#include "shell/facility.h"
#include "shell/opener.h"
#include "shell/resources.h"
#include "shell/window_host.h"

namespace kestrava::shell {

struct PlatformParts {
  std::shared_ptr<Dialogs> dialogs;
  std::shared_ptr<Clipboard> clipboard;
  std::shared_ptr<DesktopOpener> opener;
  std::shared_ptr<WindowHost> windows;
};

class FacilityKit {
 public:
  FacilityKit(PlatformParts platform, const Endpoints& endpoints);

  std::unique_ptr<Facility> sql() const;
  std::unique_ptr<Facility> dialog() const;
  std::unique_ptr<Facility> fs() const;
  std::unique_ptr<Facility> opener() const;
  std::unique_ptr<Facility> updater() const;
  std::unique_ptr<Facility> process() const;
  std::unique_ptr<Facility> clipboard() const;
  // app, event, image, menu, path, resources, tray, webview, window.
  std::vector<std::unique_ptr<Facility>> window_defaults() const;

  const std::shared_ptr<events::EventHub>& events() const { return events_; }
  const std::shared_ptr<fs::AdmittedPaths>& admitted_paths() const { return admitted_; }

 private:
  PlatformParts platform_;
  Endpoints endpoints_;
  std::shared_ptr<fs::AdmittedPaths> admitted_ = std::make_shared<fs::AdmittedPaths>();
  std::shared_ptr<ResourceTable> resources_ = std::make_shared<ResourceTable>();
  std::shared_ptr<events::EventHub> events_ = std::make_shared<events::EventHub>();
};

}  // namespace kestrava::shell
