// The floor the shell's start-up is compared with: a bare GTK window with one WebKit view that
// loads a one-line page from a custom scheme. Like the application, it says "page ready" on
// standard output when the page's DOMContentLoaded has fired.
//
// With --ipc it measures the engine's own floor for a page-to-core round trip instead: the page
// awaits a reply-carrying script message 10,000 times in a row, the handler answers at once, and
// the gaps between arrivals are printed like kestrava-ipc-bench's.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char kPage[] = "<!doctype html><p>baseline</p>";

void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, std::strlen(kPage), nullptr);
  webkit_uri_scheme_request_finish(request, stream, std::strlen(kPage), "text/html");
  g_object_unref(stream);
}

void ready(WebKitUserContentManager*, gpointer, gpointer) {
  std::puts("page ready");
  std::fflush(stdout);
}

const char kIpcLoop[] =
    "document.addEventListener('DOMContentLoaded', async function () {"
    " const h = window.webkit.messageHandlers.echo;"
    " for (let i = 0; i < 200; i++) await h.postMessage('warm');"
    " for (let i = 0; i < 10001; i++) await h.postMessage('call');"
    " await h.postMessage('end'); });";

std::vector<std::chrono::steady_clock::time_point> arrivals;
JSCContext* values = nullptr;

gboolean echo(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  char* text = jsc_value_to_string(message);
  bool end = std::strcmp(text, "end") == 0;
  if (std::strcmp(text, "call") == 0) arrivals.push_back(std::chrono::steady_clock::now());
  g_free(text);
  JSCValue* answer = jsc_value_new_string(values, "{\"ok\":null}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  if (end) {
    std::vector<double> micros;
    for (std::size_t i = 1; i < arrivals.size(); ++i)
      micros.push_back(std::chrono::duration<double, std::micro>(arrivals[i] - arrivals[i - 1]).count());
    std::sort(micros.begin(), micros.end());
    std::printf("engine round trip over %zu calls: p50 %.1f us, p99 %.1f us\n", micros.size(),
                micros[micros.size() / 2], micros[micros.size() * 99 / 100]);
    std::fflush(stdout);
    gtk_main_quit();
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  bool ipc = argc > 1 && std::strcmp(argv[1], "--ipc") == 0;
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "baseline", serve, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(
      "document.addEventListener('DOMContentLoaded', function () {"
      " window.webkit.messageHandlers.ready.postMessage(''); });",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
      nullptr);
  webkit_user_content_manager_add_script(content, script);
  g_signal_connect(content, "script-message-received::ready", G_CALLBACK(ready), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "ready");
  if (ipc) {
    values = jsc_context_new();
    arrivals.reserve(10001);
    WebKitUserScript* loop = webkit_user_script_new(kIpcLoop, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                    nullptr, nullptr);
    webkit_user_content_manager_add_script(content, loop);
    g_signal_connect(content, "script-message-with-reply-received::echo", G_CALLBACK(echo), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "baseline://page/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
