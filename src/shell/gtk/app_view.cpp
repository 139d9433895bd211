/*
 * Hosts the application's page in a WebKitGTK web view on Linux. The constructor builds a web
 * context with its own data folders, serves the app scheme from the bundled assets and injects the
 * page scripts into app-scheme top frames. It also wires the IPC and ready message handlers and
 * the view's signals. The static callbacks receive the AppView as user data: on_ipc passes checked
 * messages to the router and answers later, on_decide_policy keeps navigation inside the
 * application, and the drag handlers turn file drags into "drag-drop" events. The destructor
 * disconnects the handlers bound to this object before releasing what it created.
 */
#include "shell/gtk/app_view.h"

#include <libsoup/soup.h>

#include <cstring>

#include <spdlog/spdlog.h>

#include "main/app_identity.h"
#include "shell/gtk/platform_gtk.h"

namespace kestrava::gtk {
namespace {

// kAppPrefix is matched as a plain prefix of addresses, while kAppPattern is the same origin in
// WebKit's match-pattern form and limits where the scripts are injected.
const std::string kAppPrefix = std::string(identity::kAppOrigin) + "/";
const std::string kAppPattern = std::string(identity::kAppOrigin) + "/*";

// Used both for a foreign address and for a path with no bundled asset, so the page sees the same
// error for each.
void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not Found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Frees the heap string behind a GBytes once the bytes are released.
void free_string(gpointer data) { delete static_cast<std::string*>(data); }

// Documents a subframe may show without leaving the application's content.
bool is_inert_address(const char* uri) {
  // The two about: documents must match exactly; blob: and data: match as prefixes.
  return std::strcmp(uri, "about:blank") == 0 || std::strcmp(uri, "about:srcdoc") == 0 ||
         std::strncmp(uri, "blob:", 5) == 0 || std::strncmp(uri, "data:", 5) == 0;
}

// A drag counts only when it comes from outside this application and offers a text/uri-list
// target.
bool offers_files(GtkWidget* widget, GdkDragContext* drag) {
  // Drags that start inside the page (text, links) stay the page's own.
  if (gtk_drag_get_source_widget(drag) != nullptr) return false;
  GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* item = gdk_drag_context_list_targets(drag); item != nullptr; item = item->next)
    if (GDK_POINTER_TO_ATOM(item->data) == uri_list) return true;
  (void)widget;
  return false;
}

Json position(gint x, gint y) { return {{"x", x}, {"y", y}}; }

}  // namespace

// A prefix test on the raw text, in which null is never an app address.
bool is_app_address(const char* uri) {
  return uri != nullptr && std::strncmp(uri, kAppPrefix.c_str(), kAppPrefix.size()) == 0;
}

AppView::AppView(const GeneratedContext& context, shell::IpcRouter& router, GtkHost& host,
                 const DataDirs& dirs, AppViewOptions options)
    : context_(context), router_(router), host_(host), options_(std::move(options)) {
  // Storage and cache live under the application's own local and cache folders.
  const std::string data_dir = (dirs.local / "webview").string();
  const std::string cache_dir = (dirs.cache / "webview").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  if (options_.automation) {
    // Under a test driver the page must never reach the internet: everything but loopback goes
    // to a proxy address where nothing listens.
    const char* loopback[] = {"localhost", "127.0.0.1", "::1", nullptr};
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new("http://127.0.0.1:9", loopback);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  // The context keeps the data manager, so the local reference is dropped right after.
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string scheme(identity::kAppScheme);
  // Requests on the app scheme reach on_app_scheme with this view as user data.
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), on_app_scheme, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  // Marking the scheme secure and CORS-enabled lets app-scheme pages count as a secure origin and
  // take part in cross-origin requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  register_asset_protocol(web_context_);

  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  content_ = webkit_user_content_manager_new();
  // The allow list limits each script to top frames under the app origin, and each one is injected
  // at document start, before the page's own scripts.
  const char* allow[] = {kAppPattern.c_str(), nullptr};
  for (const auto& source : options_.scripts) {
    WebKitUserScript* script = webkit_user_script_new(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }
  const std::string handler(shell::kIpcHandlerName);
  // The handler name is the signal's detail, so only messages sent to that handler reach on_ipc.
  g_signal_connect(content_, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(on_ipc), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, handler.c_str(),
                                                                         nullptr);
  const std::string ready(shell::kReadyHandlerName);
  // The ready handler takes no reply and only logs the timing.
  g_signal_connect(content_, ("script-message-received::" + ready).c_str(), G_CALLBACK(on_page_ready),
                   this);
  webkit_user_content_manager_register_script_message_handler(content_, ready.c_str());
  // values_ is used only to build reply strings, and the router's callback may use it on a later
  // turn.
  values_ = jsc_context_new();

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, options_.developer_extras);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.developer_extras);
  // Scripts cannot open windows by themselves, and on_create returns null, so no second view is
  // ever made.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                       "user-content-manager", content_, "settings", settings,
                                       "is-controlled-by-automation", options_.automation ? TRUE : FALSE,
                                       nullptr));
  g_object_unref(settings);
  // ref_sink turns a floating reference into a held one, so the destructor's unref balances it
  // wherever the view is later placed.
  g_object_ref_sink(view_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_close), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
}

AppView::~AppView() {
  // A queued idle leave would otherwise run against a freed view.
  if (pending_leave_ != 0) g_source_remove(pending_leave_);
  // Handlers are disconnected first, so no callback reaches this object while its objects are
  // being released.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  g_object_unref(view_);
  g_object_unref(content_);
  g_object_unref(values_);
  g_object_unref(web_context_);
}

void AppView::load_start_page() {
  const std::string uri = kAppPrefix + context_.window.page;
  webkit_web_view_load_uri(view_, uri.c_str());
}

void AppView::on_app_scheme(WebKitURISchemeRequest* request, gpointer self) {
  auto* view = static_cast<AppView*>(self);
  // A request for another origin on the same scheme is refused the same way as an unknown path.
  if (!is_app_address(webkit_uri_scheme_request_get_uri(request))) {
    finish_not_found(request);
    return;
  }
  auto asset = view->context_.assets.lookup(webkit_uri_scheme_request_get_path(request));
  if (!asset) {
    finish_not_found(request);
    return;
  }
  // The body moves into a heap string that the GBytes owns through free_string, so it stays valid
  // for as long as the stream reads it.
  auto* body = new std::string(std::move(asset->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), free_string, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  const std::string content_type(asset->content_type);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  // Only HTML responses carry the Content-Security-Policy header; other assets go without it.
  if (asset->is_html())
    soup_message_headers_append(headers, "Content-Security-Policy",
                                view->context_.content_security_policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean AppView::on_ipc(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer self) {
  auto* view = static_cast<AppView*>(self);
  std::optional<shell::IpcMessage> message;
  // The bridge runs only in the app scheme's top frame and alone knows the key; the view's own
  // address is checked too, in case the main frame ever shows anything else.
  if (jsc_value_is_string(value) && is_app_address(webkit_web_view_get_uri(view->view_))) {
    char* text = jsc_value_to_string(value);
    message = shell::parse_ipc_message(text, view->options_.ipc_key);
    g_free(text);
  }
  // A refused message still gets an answer, so the page's pending call ends instead of waiting.
  if (!message) {
    spdlog::warn("IPC message refused: not from the application's page");
    std::string refused = shell::reply_text(fail(std::string(shell::kIpcRefused)));
    JSCValue* answer = jsc_value_new_string(view->values_, refused.c_str());
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
  }
  // The extra reference keeps the reply alive until the router answers, which may happen later;
  // the callback drops that reference once it has returned the value.
  webkit_script_message_reply_ref(reply);
  JSCContext* values = view->values_;
  view->router_.route(std::move(message->cmd), std::move(message->args),
                      [reply, values](CommandResult result) {
                        std::string text = shell::reply_text(std::move(result));
                        JSCValue* answer = jsc_value_new_string(values, text.c_str());
                        webkit_script_message_reply_return_value(reply, answer);
                        g_object_unref(answer);
                        webkit_script_message_reply_unref(reply);
                      });
  return TRUE;
}

void AppView::on_page_ready(WebKitUserContentManager*, gpointer, gpointer self) {
  auto* view = static_cast<AppView*>(self);
  // Measures from options_.started and is logged at debug level only.
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - view->options_.started);
  spdlog::debug("page ready (DOMContentLoaded) {} ms after start", elapsed.count());
}

gboolean AppView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
  // New-window requests are ignored outright, whatever their address.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // New windows are never opened; external links belong to the system's handler.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Other decisions, such as responses, return FALSE and fall through to WebKit's default
  // handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // App addresses and the inert documents go ahead; anything else, including a null address, is
  // logged and ignored.
  if (uri != nullptr && (is_app_address(uri) || is_inert_address(uri))) return FALSE;
  spdlog::warn("navigation away from the application refused: {}", uri != nullptr ? uri : "");
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Returning null creates no new view for the request.
GtkWidget* AppView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The page asking to close ends the application with code 0.
void AppView::on_close(WebKitWebView*, gpointer self) { static_cast<AppView*>(self)->host_.exit(0); }

void AppView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self) {
  auto* view = static_cast<AppView*>(self);
  spdlog::error("the page's web process ended ({}); reloading",
                reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated");
  // Each termination reloads the start page again.
  view->load_start_page();
}

void AppView::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Kestrava");
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Every automation session is handed this same view rather than a new one.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

WebKitWebView* AppView::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
  return static_cast<AppView*>(self)->view_;
}

gboolean AppView::on_drag_motion(GtkWidget* widget, GdkDragContext* drag, gint x, gint y,
                                 guint time, gpointer self) {
  auto* view = static_cast<AppView*>(self);
  if (!offers_files(widget, drag)) return FALSE;
  // A motion cancels a queued leave, so a drag that leaves and comes back before the idle runs
  // shows the page no leave.
  if (view->pending_leave_ != 0) {
    g_source_remove(view->pending_leave_);
    view->pending_leave_ = 0;
  }
  view->dragging_files_ = true;
  view->host_.emit("drag-drop", {{"type", "over"}, {"position", position(x, y)}});
  // The drag is accepted as a copy, so the source is never asked to move its files.
  gdk_drag_status(drag, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean AppView::emit_pending_leave(gpointer self) {
  auto* view = static_cast<AppView*>(self);
  // The source id is cleared first, so the destructor and the other handlers do not try to remove
  // a source that has already run.
  view->pending_leave_ = 0;
  view->dragging_files_ = false;
  view->host_.emit("drag-drop", {{"type", "leave"}});
  return G_SOURCE_REMOVE;
}

void AppView::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
  auto* view = static_cast<AppView*>(self);
  // GTK sends a leave right before each drop; only a leave that no drop follows is reported.
  if (!view->dragging_files_ || view->dropping_ || view->pending_leave_ != 0) return;
  // For a drop, GTK's leave queues this idle and on_drag_drop removes it before it runs, so the
  // page sees "over" and then "drop" with no "leave".
  view->pending_leave_ = g_idle_add(emit_pending_leave, view);
}

gboolean AppView::on_drag_drop(GtkWidget* widget, GdkDragContext* drag, gint, gint, guint time,
                               gpointer self) {
  auto* view = static_cast<AppView*>(self);
  if (!offers_files(widget, drag)) return FALSE;
  if (view->pending_leave_ != 0) {
    g_source_remove(view->pending_leave_);
    view->pending_leave_ = 0;
  }
  // dropping_ marks that the next data to arrive belongs to this drop; the data comes to
  // on_drag_data_received.
  view->dropping_ = true;
  gtk_drag_get_data(widget, drag, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void AppView::on_drag_data_received(GtkWidget* widget, GdkDragContext* drag, gint x, gint y,
                                    GtkSelectionData* data, guint, guint time, gpointer self) {
  auto* view = static_cast<AppView*>(self);
  // Data that no drop of ours requested is left for WebKit to handle.
  if (!view->dropping_) return;
  // Stopping the emission keeps WebKit's own handler from also taking the drop.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  view->dropping_ = false;
  view->dragging_files_ = false;
  Json paths = Json::array();
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
      // URIs that are not local files fail to convert and are skipped, so the list may be empty.
      if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
        paths.push_back(std::string(path));
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  view->host_.emit("drag-drop", {{"type", "drop"}, {"paths", paths}, {"position", position(x, y)}});
  // The drop is finished as successful, and the source is not asked to delete anything.
  gtk_drag_finish(drag, TRUE, FALSE, time);
}

}  // namespace kestrava::gtk
