#pragma once
// GTK implementations of the platform parts the facilities use: native dialogs, the clipboard,
// the desktop's handlers, window queries, and the asset protocol of the browser view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/platform_parts.h"

namespace kestrava::gtk {

class GtkDialogs final : public shell::Dialogs {
 public:
  explicit GtkDialogs(shell::Host& host) : host_(host) {}
  void open(const shell::OpenDialogOptions& options,
            std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) override;
  void save(const shell::SaveDialogOptions& options,
            std::function<void(std::optional<std::filesystem::path>)> done) override;
  void message(const shell::MessageDialogOptions& options, std::function<void(bool)> done) override;

 private:
  GtkWindow* parent() const;
  shell::Host& host_;
};

class GtkClipboardText final : public shell::Clipboard {
 public:
  void read_text(std::function<void(std::optional<std::string>)> done) override;
  void write_text(const std::string& text) override;
};

class GtkDesktopOpener final : public shell::DesktopOpener {
 public:
  std::optional<std::string> open_url(const std::string& url) override;
  std::optional<std::string> reveal(const std::filesystem::path& path) override;
};

class GtkWindowHost final : public shell::WindowHost {
 public:
  explicit GtkWindowHost(shell::Host& host) : host_(host) {}
  std::vector<std::string> labels() const override;
  std::optional<shell::WindowInfo> window(std::string_view label) const override;
  std::vector<shell::MonitorInfo> monitors() const override;
  std::optional<shell::MonitorInfo> primary_monitor() const override;
  std::optional<shell::MonitorInfo> monitor_of(std::string_view label) const override;
  std::optional<shell::MonitorInfo> monitor_at(int x, int y) const override;
  std::pair<int, int> cursor_position() const override;
  bool toggle_maximize(std::string_view label) override;
  bool toggle_devtools(std::string_view label) override;

 private:
  GtkWindow* gtk_window(std::string_view label) const;
  shell::Host& host_;
};

// Serves local files to the page as asset://localhost/<percent-encoded absolute path>, with
// Access-Control-Allow-Origin so images drawn into a canvas (crossOrigin="anonymous") leave it
// untainted. Registered on the view's web context before the first page loads.
inline constexpr const char* kAssetScheme = "asset";
void register_asset_protocol(WebKitWebContext* context);

}  // namespace kestrava::gtk
