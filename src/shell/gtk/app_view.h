#pragma once
// The browser view of the window "main": the app scheme serving the embedded front end, the IPC
// bridge, the navigation guard, file drops and (test-enabled builds) WebKit automation.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>
#include <vector>

#include "main/context.h"
#include "shell/gtk/gtk_host.h"
#include "shell/ipc.h"

namespace kestrava::gtk {

struct AppViewOptions {
  std::vector<std::string> scripts;  // bridge first, then the facilities' page scripts
  std::string ipc_key;
  bool automation = false;  // hand this view to a WebDriver session
  bool developer_extras = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

class AppView {
 public:
  AppView(const GeneratedContext& context, shell::IpcRouter& router, GtkHost& host,
          const DataDirs& dirs, AppViewOptions options);
  ~AppView();

  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  WebKitWebView* view() const { return view_; }
  void load_start_page();

 private:
  static void on_app_scheme(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_ipc(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                         gpointer self);
  static void on_page_ready(WebKitUserContentManager*, gpointer result, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void on_close(WebKitWebView*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

  // File drops from outside the application: the page gets "drag-drop" events and the view is
  // never navigated to the dropped file.
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext* drag, gint x, gint y, guint time,
                                 gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext* drag, guint time, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext* drag, gint x, gint y, guint time,
                               gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext* drag, gint x, gint y,
                                    GtkSelectionData* data, guint info, guint time, gpointer self);
  static gboolean emit_pending_leave(gpointer self);

  const GeneratedContext& context_;
  shell::IpcRouter& router_;
  GtkHost& host_;
  AppViewOptions options_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  JSCContext* values_ = nullptr;  // for the reply values handed back to the page
  bool dragging_files_ = false;
  bool dropping_ = false;
  guint pending_leave_ = 0;
};

// True for addresses of the app scheme's own origin.
bool is_app_address(const char* uri);

}  // namespace kestrava::gtk
