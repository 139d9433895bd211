/*
 * MainWindow wraps one GtkWindow as a shell::Window, and GtkHost implements shell::Host over the
 * GTK main loop. GtkHost knows no window or view until attach is called; before that, window
 * returns null and emitted events are dropped. exit_code, restart_requested and quitting expose
 * what exit and restart recorded, for the code that runs the loop.
 */
#pragma once
// The GTK side of the shell: the main window and the Host the facilities and the router use.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "main/context.h"
#include "shell/host.h"

namespace kestrava::gtk {

class MainWindow final : public shell::Window {
 public:
  explicit MainWindow(const WindowConfig& config);
  ~MainWindow() override;

  std::string_view label() const override { return label_; }
  void focus() override;
  shell::WindowState state() const override;
  void apply(const shell::WindowState& state) override;
  void on_state_changed(std::function<void()> listener) override;
  // Returns the GtkWindow as void*, which GtkDialogs casts back to a GTK window.
  void* native_handle() override { return window_; }

  GtkWindow* gtk_window() const { return window_; }
  // Shows the window unless a restored state keeps it hidden.
  void show();

 private:
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  void track_geometry();
  void changed();

  std::string label_;
  // Holds a reference of its own, taken in the constructor.
  GtkWindow* window_;
  shell::WindowState normal_;  // last geometry while neither maximised nor full screen
  bool fullscreen_ = false;
  bool maximized_ = false;
  // Set by apply from the restored state's visible flag.
  bool start_hidden_ = false;
  std::vector<std::function<void()>> listeners_;
};

class GtkHost final : public shell::Host {
 public:
  GtkHost(Endpoints endpoints, DataDirs dirs) : endpoints_(std::move(endpoints)), dirs_(std::move(dirs)) {}

  void post(std::function<void()> task) override;
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  shell::Window* window(std::string_view label) override;
  void emit(std::string_view event, Json payload) override;
  void exit(int code) override;
  void restart() override;
  const Endpoints& endpoints() const override { return endpoints_; }
  const DataDirs& dirs() const override { return dirs_; }

  // Neither pointer is owned; posted emit tasks read view_ later, so the view must outlive any
  // still queued.
  void attach(MainWindow* window, WebKitWebView* view) {
    window_ = window;
    view_ = view;
  }
  int exit_code() const { return exit_code_; }
  bool restart_requested() const { return restart_; }
  bool quitting() const { return quitting_; }

 private:
  Endpoints endpoints_;
  DataDirs dirs_;
  MainWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  int exit_code_ = 0;
  bool restart_ = false;
  // Once true, later exit calls and emitted scripts are ignored.
  bool quitting_ = false;
};

}  // namespace kestrava::gtk
