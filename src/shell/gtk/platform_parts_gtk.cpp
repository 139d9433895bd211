/*
 * Builds the GTK dialogs, clipboard, opener and window host; dialogs and window host keep a
 * reference to host.
 */
#include "shell/gtk/platform_gtk.h"

namespace kestrava::shell {

PlatformParts make_platform_parts(Host& host) {
  return {std::make_shared<gtk::GtkDialogs>(host), std::make_shared<gtk::GtkClipboardText>(),
          std::make_shared<gtk::GtkDesktopOpener>(), std::make_shared<gtk::GtkWindowHost>(host)};
}

}  // namespace kestrava::shell
