/*
 * Opens URLs and reveals files in the desktop's handlers, returning error text or no value. reveal
 * asks the session bus's FileManager1 service to show the item. on_shown receives the answer later
 * and opens the parent folder when that call failed. Without a bus, reveal opens the parent folder
 * at once.
 */
#include <spdlog/spdlog.h>

#include "shell/gtk/platform_gtk.h"

namespace kestrava::gtk {
namespace {

// Gives the message, or fallback when there is none, and frees error on every path, so callers
// must not use it afterwards.
std::string take_error(GError* error, const std::string& fallback) {
  std::string text = error != nullptr && error->message != nullptr ? error->message : fallback;
  if (error != nullptr) g_error_free(error);
  return text;
}

// The file manager's own "show this item" call; the folder in the default handler otherwise.
void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the string new-allocated in reveal, so it is freed on every return.
  std::unique_ptr<std::string> path(static_cast<std::string*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    return;
  }
  spdlog::debug("file manager call failed ({}); opening the folder instead", take_error(error, "no reply"));
  GFile* file = g_file_new_for_path(path->c_str());
  GFile* folder = g_file_get_parent(file);
  g_object_unref(file);
  if (folder == nullptr) return;
  char* uri = g_file_get_uri(folder);
  GError* open_error = nullptr;
  // Only logged, since reveal has already returned.
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &open_error))
    spdlog::warn("cannot show {}: {}", *path, take_error(open_error, "no handler"));
  g_free(uri);
  g_object_unref(folder);
}

}  // namespace

std::optional<std::string> GtkDesktopOpener::open_url(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error))
    return "Failed to open " + url + ": " + take_error(error, "no handler");
  return std::nullopt;
}

std::optional<std::string> GtkDesktopOpener::reveal(const std::filesystem::path& path) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  if (bus == nullptr) {
    g_free(uri);
    // No session bus: the folder itself in its default handler.
    GFile* folder = g_file_new_for_path(path.parent_path().c_str());
    char* folder_uri = g_file_get_uri(folder);
    g_object_unref(folder);
    GError* open_error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri(folder_uri, nullptr, &open_error);
    g_free(folder_uri);
    // The bus error is only freed; the returned text names the open failure.
    if (error != nullptr) g_error_free(error);
    if (!opened) return "Failed to show " + path.string() + ": " + take_error(open_error, "no handler");
    return std::nullopt;
  }
  const gchar* uris[] = {uri, nullptr};
  // Asynchronous, with a 5000 ms timeout and an empty second argument; on_shown owns the path copy
  // and reports the outcome.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, on_shown,
                         new std::string(path.string()));
  g_free(uri);
  g_object_unref(bus);
  return std::nullopt;
}

}  // namespace kestrava::gtk
