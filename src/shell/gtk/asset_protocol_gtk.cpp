#include <spdlog/spdlog.h>

#include <cstring>
#include <string>

#include "shell/gtk/platform_gtk.h"

namespace kestrava::gtk {
namespace {

void finish_error(WebKitURISchemeRequest* request, GQuark domain, int code, const std::string& text) {
  GError* error = g_error_new_literal(domain, code, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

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
  if (encoded.starts_with("/%2F") || encoded.starts_with("/%2f")) encoded.erase(0, 1);
  gchar* decoded = g_uri_unescape_string(encoded.c_str(), nullptr);
  std::string path = decoded != nullptr ? decoded : "";
  g_free(decoded);
  return path;
}

void on_asset(WebKitURISchemeRequest* request, gpointer) {
  const std::string path = path_of(request);
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
    return finish_error(request, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT, "not a local path");
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_TYPE,
                                      G_FILE_QUERY_INFO_NONE, nullptr, &error);
  if (info == nullptr || g_file_info_get_file_type(info) != G_FILE_TYPE_REGULAR) {
    if (info != nullptr) g_object_unref(info);
    if (error != nullptr) g_error_free(error);
    g_object_unref(file);
    return finish_error(request, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not Found");
  }
  const goffset size = g_file_info_get_size(info);
  g_object_unref(info);
  GFileInputStream* stream = g_file_read(file, nullptr, &error);
  g_object_unref(file);
  if (stream == nullptr) {
    std::string text = error != nullptr ? error->message : "cannot read";
    if (error != nullptr) g_error_free(error);
    return finish_error(request, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, text);
  }
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  const std::string type = content_type_of(path);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Images from here may be drawn into a canvas and exported again.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

void register_asset_protocol(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kAssetScheme, on_asset, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace kestrava::gtk
