/*
 * Implements GtkDialogs' open, save and message dialogs as modal, non-blocking windows parented on
 * the window labelled "main". Each call sets up a GTK dialog from its options and stores the
 * completion callback in a heap record. That record is connected to the "response" signal. The
 * response handler frees the record and the dialog before calling the callback, so nothing of the
 * finished dialog is touched during or after it. Cancelling or closing yields an empty optional
 * for file dialogs and false for message dialogs.
 */
#include <spdlog/spdlog.h>

#include <cctype>

#include "main/app_identity.h"
#include "shell/gtk/platform_gtk.h"

namespace kestrava::gtk {
namespace {

// "png" → "*.[pP][nN][gG]": GTK's patterns are case-sensitive, files on disk are not consistent.
std::string any_case_pattern(const std::string& extension) {
  // "*" stays a bare wildcard that matches every name, instead of becoming "*.*".
  if (extension == "*") return "*";
  std::string pattern = "*.";
  // Iterating as unsigned char keeps bytes above 127 from reaching isalpha as negative values.
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?') {
      pattern += '[';
      pattern += static_cast<char>(c);
      pattern += ']';
    } else {
      // Digits and other bytes pass through, e.g. "mp3" gives "*.[mM][pP]3".
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<shell::DialogFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& extension : f.extensions)
      gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

std::vector<std::filesystem::path> chosen_files(GtkFileChooser* chooser) {
  std::vector<std::filesystem::path> out;
  // The caller owns each returned name and the list itself, hence both frees.
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = names; item != nullptr; item = item->next) {
    out.emplace_back(static_cast<char*>(item->data));
    g_free(item->data);
  }
  g_slist_free(names);
  return out;
}

// Ties a native chooser to its callback; the record holds the dialog's reference from
// gtk_file_chooser_native_new until the response handler releases it.
template <typename Done>
struct Pending {
  GtkFileChooserNative* dialog;
  Done done;
};

using OpenDone = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;
using SaveDone = std::function<void(std::optional<std::filesystem::path>)>;

void on_open_response(GtkNativeDialog* native, gint response, gpointer data) {
  auto* pending = static_cast<Pending<OpenDone>*>(data);
  std::optional<std::vector<std::filesystem::path>> picked;
  if (response == GTK_RESPONSE_ACCEPT) picked = chosen_files(GTK_FILE_CHOOSER(native));
  // The callback is moved out so it survives the delete, and it is called last, after all cleanup.
  auto done = std::move(pending->done);
  g_object_unref(pending->dialog);
  delete pending;
  done(std::move(picked));
}

void on_save_response(GtkNativeDialog* native, gint response, gpointer data) {
  auto* pending = static_cast<Pending<SaveDone>*>(data);
  std::optional<std::filesystem::path> picked;
  if (response == GTK_RESPONSE_ACCEPT) {
    // A null name leaves picked empty, the same as a cancel.
    if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(native))) {
      picked = std::filesystem::path(name);
      g_free(name);
    }
  }
  auto done = std::move(pending->done);
  g_object_unref(pending->dialog);
  delete pending;
  done(std::move(picked));
}

// A directory opens the chooser in it. Otherwise an existing parent folder is used, and the file
// name is offered as the save name or, when opening, preselected if the file exists. Filesystem
// errors land in error and count as false. Example: save with "/tmp/out.txt" opens /tmp with the
// name "out.txt".
void start_in(GtkFileChooser* chooser, const std::filesystem::path& path, bool save) {
  if (path.empty()) return;
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path(), error))
    gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
  if (save)
    gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
  else if (std::filesystem::exists(path, error))
    gtk_file_chooser_select_filename(chooser, path.c_str());
}

struct MessagePending {
  std::function<void(bool)> done;
};

// Only OK or Yes counts as confirmation; Cancel, No or closing the window all give false.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<MessagePending*>(data);
  auto done = std::move(pending->done);
  delete pending;
  // Unlike the native choosers, this is an ordinary widget, so it is destroyed rather than
  // unreferenced.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  done(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
}

}  // namespace

// Null when no window labelled "main" is attached, which leaves the dialogs without a parent.
GtkWindow* GtkDialogs::parent() const {
  shell::Window* window = host_.window("main");
  return window != nullptr ? GTK_WINDOW(window->native_handle()) : nullptr;
}

void GtkDialogs::open(const shell::OpenDialogOptions& options, OpenDone done) {
  const auto action = options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = options.title.empty() ? (options.directory ? "Choose a Folder" : "Open File")
                                            : options.title.c_str();
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title, parent(), action, "_Open", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  // Local-only choosers return filesystem paths that chosen_files can read as file names.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, options.can_create_directories);
  // Filters are skipped in folder mode, where file-name patterns do not apply.
  if (!options.directory) add_filters(chooser, options.filters);
  start_in(chooser, options.default_path, false);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* pending = new Pending<OpenDone>{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_open_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void GtkDialogs::save(const shell::SaveDialogOptions& options, SaveDone done) {
  const char* title = options.title.empty() ? "Save File" : options.title.c_str();
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title, parent(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  // GTK asks before replacing an existing file, so done only sees confirmed paths.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, options.can_create_directories);
  add_filters(chooser, options.filters);
  start_in(chooser, options.default_path, true);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* pending = new Pending<SaveDone>{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void GtkDialogs::message(const shell::MessageDialogOptions& options, std::function<void(bool)> done) {
  GtkMessageType type = GTK_MESSAGE_INFO;
  if (options.kind == shell::MessageKind::warning) type = GTK_MESSAGE_WARNING;
  if (options.kind == shell::MessageKind::error) type = GTK_MESSAGE_ERROR;
  // Info dialogs that offer a choice get the question icon; warning and error keep their own.
  if (options.buttons != shell::MessageButtons::ok && options.kind == shell::MessageKind::info)
    type = GTK_MESSAGE_QUESTION;
  // The text goes in as an argument, never as the format.
  GtkWidget* dialog = gtk_message_dialog_new(parent(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, GTK_BUTTONS_NONE, "%s", options.message.c_str());
  const std::string title = options.title.empty() ? std::string(identity::kProductName) : options.title;
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  auto label = [](const std::string& given, const char* fallback) {
    return given.empty() ? std::string(fallback) : given;
  };
  switch (options.buttons) {
    case shell::MessageButtons::ok:
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(options.ok_label, "_OK").c_str(), GTK_RESPONSE_OK);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
      break;
    case shell::MessageButtons::ok_cancel:
      // Buttons are added with the affirmative one last, and that one is also the default
      // response.
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(options.cancel_label, "_Cancel").c_str(), GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(options.ok_label, "_OK").c_str(), GTK_RESPONSE_OK);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
      break;
    case shell::MessageButtons::yes_no:
      // yes_no reuses cancel_label for No and ok_label for Yes.
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(options.cancel_label, "_No").c_str(), GTK_RESPONSE_NO);
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(options.ok_label, "_Yes").c_str(), GTK_RESPONSE_YES);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
      break;
  }
  auto* pending = new MessagePending{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
  gtk_widget_show(dialog);
}

}  // namespace kestrava::gtk
