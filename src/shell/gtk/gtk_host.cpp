/*
 * Implements the GTK main window and GtkHost. MainWindow turns GTK configure and window-state
 * events into a saved WindowState: normal_ holds the last unmaximised, non-fullscreen geometry,
 * and listeners are told of each change. apply restores such a state, and show honours its
 * visibility. GtkHost passes closures to the default main context, where each runs once and is
 * then deleted; emit, exit and restart are built on that path.
 */
#include "shell/gtk/gtk_host.h"

#include "shell/ipc.h"

namespace kestrava::gtk {
namespace {

// Runs the closure once; delete_task, the destroy notify, frees it afterwards, even if the source
// is removed without running.
gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// True when a window at this place would show at least a corner on some monitor.
bool on_some_monitor(const shell::WindowState& state) {
  // Without a display nothing can be checked, so the stored position is accepted.
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return true;
  int monitors = gdk_display_get_n_monitors(display);
  for (int i = 0; i < monitors; ++i) {
    GdkRectangle area;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
    // Each side needs a 32-pixel overlap, and the top edge may sit at most 32 px above the
    // monitor. On a 1920x1080 monitor at 0,0, x = 1900 fails (1900 < 1888 is false) and so does y
    // = -40 (-8 > 0 is false).
    bool overlaps = state.x < area.x + area.width - 32 && state.x + state.width > area.x + 32 &&
                    state.y < area.y + area.height - 32 && state.y + 32 > area.y;
    if (overlaps) return true;
  }
  return false;
}

}  // namespace

MainWindow::MainWindow(const WindowConfig& config)
    : label_(config.label), window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {
  // Takes a reference of our own, released in the destructor after the window is destroyed.
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_decorated(window_, config.decorated);
  if (config.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_window_set_role(window_, config.label.c_str());
  // normal_ starts at the configured size with no position until a configure event or apply fills
  // it in.
  normal_.width = config.width;
  normal_.height = config.height;
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
}

MainWindow::~MainWindow() {
  // Disconnecting first keeps the destroy from calling back into an object being torn down.
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
}

void MainWindow::focus() {
  // Deiconifies and shows first so that present raises a visible window.
  gtk_window_deiconify(window_);
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present_with_time(window_, GDK_CURRENT_TIME);
}

shell::WindowState MainWindow::state() const {
  // Flags sit on top of the normal geometry, so a maximised window still records the size to
  // return to.
  shell::WindowState state = normal_;
  state.maximized = maximized_;
  state.fullscreen = fullscreen_;
  state.visible = gtk_widget_get_visible(GTK_WIDGET(window_));
  state.decorated = gtk_window_get_decorated(window_);
  return state;
}

void MainWindow::apply(const shell::WindowState& state) {
  normal_.width = state.width;
  normal_.height = state.height;
  gtk_window_set_default_size(window_, state.width, state.height);
  gtk_window_resize(window_, state.width, state.height);
  // A stored position is used only if it lands on a connected monitor; otherwise the window keeps
  // its placement, such as centring, and normal_ keeps its old position.
  if (state.has_position && on_some_monitor(state)) {
    // Clears the centring set in the constructor so that the move takes effect.
    gtk_window_set_position(window_, GTK_WIN_POS_NONE);
    gtk_window_move(window_, state.x, state.y);
    normal_.has_position = true;
    normal_.x = state.x;
    normal_.y = state.y;
  }
  gtk_window_set_decorated(window_, state.decorated);
  if (state.maximized) gtk_window_maximize(window_);
  else gtk_window_unmaximize(window_);
  if (state.fullscreen) gtk_window_fullscreen(window_);
  else gtk_window_unfullscreen(window_);
  // Only recorded here; show() reads it.
  start_hidden_ = !state.visible;
}

void MainWindow::show() {
  if (!start_hidden_) gtk_widget_show_all(GTK_WIDGET(window_));
}

void MainWindow::on_state_changed(std::function<void()> listener) {
  listeners_.push_back(std::move(listener));
}

void MainWindow::changed() {
  for (auto& listener : listeners_) listener();
}

void MainWindow::track_geometry() {
  // Skipped while maximised or full screen, so normal_ keeps the geometry to return to.
  if (maximized_ || fullscreen_) return;
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(window_, &width, &height);
  gtk_window_get_position(window_, &x, &y);
  // Configure events also arrive with unchanged geometry; listeners fire only when size or
  // position really differ.
  if (width == normal_.width && height == normal_.height && normal_.has_position &&
      x == normal_.x && y == normal_.y)
    return;
  normal_.width = width;
  normal_.height = height;
  normal_.has_position = true;
  normal_.x = x;
  normal_.y = y;
  changed();
}

gboolean MainWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  static_cast<MainWindow*>(self)->track_geometry();
  // Returning FALSE lets GTK's own handlers see the event as well.
  return FALSE;
}

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<MainWindow*>(self);
  window->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  window->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  // Listeners fire on every window-state event, even when neither flag changed.
  window->changed();
  return FALSE;
}

void GtkHost::post(std::function<void()> task) {
  // A null context means the default one. If the calling thread already owns it,
  // g_main_context_invoke_full runs the task right away instead of queueing it.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task,
                             new std::function<void()>(std::move(task)), delete_task);
}

void GtkHost::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  // The delay is truncated to a guint count of milliseconds.
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_task,
                     new std::function<void()>(std::move(task)), delete_task);
}

shell::Window* GtkHost::window(std::string_view label) {
  // Only the single attached window exists; any other label, or none attached, gives null.
  return window_ != nullptr && window_->label() == label ? window_ : nullptr;
}

void GtkHost::emit(std::string_view event, Json payload) {
  // The script is built now from the payload and evaluated later; it is dropped if no view is
  // attached or the host is quitting.
  post([this, script = shell::event_script(event, payload)] {
    if (view_ == nullptr || quitting_) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

void GtkHost::exit(int code) {
  post([this, code] {
    if (quitting_) return;
    quitting_ = true;
    exit_code_ = code;
    // Only a running gtk_main is quit; quitting_ makes the first exit code win.
    if (gtk_main_level() > 0) gtk_main_quit();
  });
}

void GtkHost::restart() {
  // Set at once on the caller's thread and read through restart_requested() once the loop has
  // ended.
  restart_ = true;
  exit(0);
}

}  // namespace kestrava::gtk
