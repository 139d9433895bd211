/*
 * Reads and writes the text clipboard for GtkClipboardText. A read is asynchronous: the callback
 * is moved to the heap, passed through GTK as user data, then reclaimed and called once in
 * on_text.
 */
#include "net/http_client.h"
#include "shell/gtk/platform_gtk.h"

namespace kestrava::gtk {
namespace {

using TextDone = std::function<void(std::optional<std::string>)>;

void on_text(GtkClipboard*, const gchar* text, gpointer data) {
  // The unique_ptr takes ownership back, so the callback is freed after its single call on either
  // branch.
  std::unique_ptr<TextDone> done(static_cast<TextDone*>(data));
  // Null means the clipboard held no text.
  if (text == nullptr) return (*done)(std::nullopt);
  (*done)(net::lossy_utf8(text));
}

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

}  // namespace

void GtkClipboardText::read_text(TextDone done) {
  gtk_clipboard_request_text(clipboard(), on_text, new TextDone(std::move(done)));
}

void GtkClipboardText::write_text(const std::string& text) {
  GtkClipboard* board = clipboard();
  gtk_clipboard_set_text(board, text.data(), static_cast<gint>(text.size()));
  // Lets a clipboard manager keep the text after Kestrava exits.
  gtk_clipboard_set_can_store(board, nullptr, 0);
}

}  // namespace kestrava::gtk
