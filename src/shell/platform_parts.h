#pragma once
// The platform's dialogs, clipboard, desktop opener and window queries. The GTK shell defines
// make_platform_parts (src/shell/gtk/platform_parts_gtk.cpp); builds without it (the headless
// command runner, the tests) get empty parts, and the facilities then answer that the feature is
// not available.
#include <memory>

#include "shell/clipboard.h"
#include "shell/dialogs.h"
#include "shell/host.h"
#include "shell/opener.h"
#include "shell/window_host.h"

namespace kestrava::shell {

struct PlatformParts {
  std::shared_ptr<Dialogs> dialogs;
  std::shared_ptr<Clipboard> clipboard;
  std::shared_ptr<DesktopOpener> opener;
  std::shared_ptr<WindowHost> windows;
};

PlatformParts make_platform_parts(Host& host);

}  // namespace kestrava::shell
