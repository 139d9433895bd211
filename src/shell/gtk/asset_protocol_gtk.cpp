/*
 * Serves local files to the web view under the asset scheme. A request's path is percent-decoded
 * into an absolute filesystem path, and a bad path is refused at once. Otherwise a GTask opens the
 * file on a worker thread, and the completion callback answers with a stream response, "Not Found"
 * or a permission error. The AssetOpen record is the task data shared by both steps: its
 * descriptor is either handed to the stream or closed when the task is freed.
 * register_asset_protocol must run on a web context before pages request the scheme.
 */
#include <gio/gunixinputstream.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "net/local_file.h"
#include "shell/gtk/platform_gtk.h"

namespace kestrava::gtk {
namespace {

// Builds a one-off GError from the text and frees it after WebKit has taken it, so callers can
// pass plain strings.
void finish_error(WebKitURISchemeRequest* request, GQuark domain, int code, const std::string& text) {
  GError* error = g_error_new_literal(domain, code, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Guesses from the file name alone, with no content bytes sampled, so the type follows the
// extension; when no MIME type results it falls back to application/octet-stream.
std::string content_type_of(const std::string& path) {
  gboolean uncertain = FALSE;
  gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, &uncertain);
  gchar* mime = type != nullptr ? g_content_type_get_mime_type(type) : nullptr;
  std::string out = mime != nullptr ? mime : "application/octet-stream";
  g_free(mime);
  g_free(type);
  return out;
}

// asset://localhost/%2Fhome%2Fu%2Fshot.png → /home/u/shot.png
std::string path_of(WebKitURISchemeRequest* request) {
  const char* raw = webkit_uri_scheme_request_get_path(request);
  if (raw == nullptr) return {};
  while (*raw == '/' && raw[1] == '/') ++raw;
  std::string encoded(raw);
  // Drops the slash in front of an encoded one, so "/%2Fhome%2Fu%2Fshot.png" decodes to
  // "/home/u/shot.png" rather than "//home/u/shot.png".
  if (encoded.starts_with("/%2F") || encoded.starts_with("/%2f")) encoded.erase(0, 1);
  // A malformed escape makes this return null, which leaves an empty path that on_asset rejects.
  gchar* decoded = g_uri_unescape_string(encoded.c_str(), nullptr);
  std::string path = decoded != nullptr ? decoded : "";
  g_free(decoded);
  return path;
}

// The file of one request, opened on a worker thread. The open never blocks (a FIFO or a device
// is refused on its descriptor), and the view reads the stream through GIO's own threads, so no
// file at the path can hold the main thread.
struct AssetOpen {
  std::string path;
  // Stays -1 unless the worker opened the file; ownership moves to the stream in answer_asset.
  int fd = -1;
  // Byte count of the opened file, later given as the response length.
  goffset size = 0;
  bool missing = false;   // no regular file there: "Not Found", as for a missing one
  std::string problem;    // why an existing file could not be opened
};

// Runs on a GIO worker thread and only fills the AssetOpen record; the task always returns TRUE
// because the outcome travels in the record, not as a task error.
void open_asset(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* open = static_cast<AssetOpen*>(data);
  auto file = net::open_regular_file(open->path);
  if (file) {
    open->size = static_cast<goffset>(file->size());
    open->fd = file->release();
  } else if (file.error().error == EACCES || file.error().error == EPERM) {
    open->problem = "Error opening file " + open->path + ": " + file.error().text;
  } else {
    open->missing = true;
  }
  g_task_return_boolean(task, TRUE);
}

// Task-data destructor: closes the descriptor if answer_asset did not take it, as on an error
// reply, then frees the record.
void free_asset_open(gpointer data) {
  auto* open = static_cast<AssetOpen*>(data);
  if (open->fd >= 0) ::close(open->fd);
  delete open;
}

// data is the request reference taken in on_asset, and every branch ends by releasing it.
void answer_asset(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(data);
  auto* open = static_cast<AssetOpen*>(g_task_get_task_data(G_TASK(result)));
  if (open->missing) {
    finish_error(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not Found");
  } else if (open->fd < 0) {
    finish_error(request, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, open->problem);
  } else {
    // std::exchange clears fd so that free_asset_open won't close a descriptor the stream now owns
    // (TRUE makes the stream close it).
    GInputStream* stream = g_unix_input_stream_new(std::exchange(open->fd, -1), TRUE);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, open->size);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    const std::string type = content_type_of(open->path);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Images from here may be drawn into a canvas and exported again.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    // Makes the view fetch again on each load, so a file rewritten on disk is not shown stale.
    soup_message_headers_append(headers, "Cache-Control", "no-cache");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
  }
  g_object_unref(request);
}

void on_asset(WebKitURISchemeRequest* request, gpointer) {
  const std::string path = path_of(request);
  // Only absolute paths reach the worker. An embedded NUL is refused because the C string given to
  // the open would stop there and name a different file than the one checked.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
    return finish_error(request, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "not a local path");
  // The task has no source object or cancellable; the extra reference keeps the request alive
  // across the asynchronous open.
  GTask* task = g_task_new(nullptr, nullptr, answer_asset, g_object_ref(request));
  auto* open = new AssetOpen;
  open->path = path;
  g_task_set_task_data(task, open, free_asset_open);
  g_task_run_in_thread(task, open_asset);
  // The running task keeps its own reference, so dropping this one does not end it.
  g_object_unref(task);
}

}  // namespace

void register_asset_protocol(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kAssetScheme, on_asset, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // As a secure scheme its loads are not mixed content. As CORS-enabled it can serve fetch
  // requests, which the Access-Control-Allow-Origin header in answer_asset then allows from any
  // origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace kestrava::gtk
