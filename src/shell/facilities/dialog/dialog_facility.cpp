/*
 * Serves the dialog facility: it turns the page's JSON arguments into the Dialogs option structs
 * and passes each answer back through the call's reply. handle first gathers options with
 * options_of, which moves values out of the arguments. It then validates them with the
 * read_*_options functions and only then opens the dialog. A picked file or folder is admitted
 * through admitted_ before its path is replied. The page script reroutes window.alert and
 * window.confirm to the message and confirm commands.
 */
#include "shell/facilities/dialog/dialog_facility.h"

#include "shell/facilities/facility_args.h"

namespace kestrava::shell::dialog {
namespace {

// Installs itself once per page: the non-writable flag stops a second run, and nothing happens
// without the IPC object. alert does not wait for the dialog, while confirm returns the IPC call's
// promise rather than a boolean.
constexpr const char* kPageScript = R"JS((function () {
  var ipc = window.__KESTRAVA_IPC__;
  if (!ipc || window.__KESTRAVA_DIALOG_SCRIPT__) return;
  Object.defineProperty(window, '__KESTRAVA_DIALOG_SCRIPT__', { value: true });
  window.alert = function (message) {
    ipc.invoke('plugin:dialog|message', { options: { message: String(message === undefined ? '' : message) } })
      .catch(function (e) { console.error('[Kestrava] alert failed:', e); });
  };
  window.confirm = function (message) {
    return ipc.invoke('plugin:dialog|confirm', { options: { message: String(message === undefined ? '' : message) } });
  };
})();)JS";

std::string invalid_option(std::string_view key, std::string_view expected) {
  return "invalid dialog option `" + std::string(key) + "`: expected " + std::string(expected);
}

// A missing or null key reads as empty text; any other non-string is an error naming the key.
std::expected<std::string, std::string> text_option(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::unexpected(invalid_option(key, "a text"));
  return it->get<std::string>();
}

// A missing or null key gives the fallback; a non-boolean, such as the string "true", is an error.
std::expected<bool, std::string> bool_option(const Json& o, const char* key, bool fallback) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) return std::unexpected(invalid_option(key, "a boolean"));
  return it->get<bool>();
}

// Absent or null gives no filters. Each entry needs an extensions array of strings; a leading dot
// is dropped and empty entries are skipped, so [".png", "", "jpg"] keeps png and jpg.
std::expected<std::vector<DialogFilter>, std::string> filters_option(const Json& o) {
  std::vector<DialogFilter> filters;
  auto it = o.find("filters");
  if (it == o.end() || it->is_null()) return filters;
  if (!it->is_array()) return std::unexpected(invalid_option("filters", "a list of {name, extensions}"));
  for (const auto& f : *it) {
    if (!f.is_object()) return std::unexpected(invalid_option("filters", "a list of {name, extensions}"));
    DialogFilter filter;
    auto name = f.find("name");
    if (name != f.end() && name->is_string()) filter.name = name->get<std::string>();
    auto extensions = f.find("extensions");
    if (extensions == f.end() || !extensions->is_array())
      return std::unexpected(invalid_option("filters", "a list of {name, extensions}"));
    for (const auto& e : *extensions) {
      if (!e.is_string()) return std::unexpected(invalid_option("filters", "extensions as texts"));
      auto ext = e.get<std::string>();
      if (ext.starts_with('.')) ext.erase(0, 1);
      if (!ext.empty()) filter.extensions.push_back(ext);
    }
    // An unnamed filter is named from its extensions, e.g. png and jpg give "*.png, *.jpg"; one
    // with no extensions left stays unnamed.
    if (filter.name.empty() && !filter.extensions.empty()) {
      for (const auto& ext : filter.extensions) filter.name += (filter.name.empty() ? "*." : ", *.") + ext;
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// Never fails: a missing, non-string or unknown kind is info.
MessageKind kind_option(const Json& o) {
  auto it = o.find("kind");
  if (it == o.end() || !it->is_string()) return MessageKind::info;
  const auto kind = it->get<std::string>();
  if (kind == "warning") return MessageKind::warning;
  if (kind == "error") return MessageKind::error;
  return MessageKind::info;
}

// The dialog commands take {options: {...}}; a message may also stand beside the options. They
// are taken out of the arguments, not copied: a copy of a value the page nested deeply would
// recurse once per level.
Json options_of(Json& args) {
  Json options = Json::object();
  if (!args.is_object()) return options;
  // The members go into a vector with room for the keys added below, so that it never grows:
  // growing it, or reserving room in it once filled, copies every member.
  auto& members = static_cast<Json::object_t::Container&>(options.get_ref<Json::object_t&>());
  if (auto it = args.find("options"); it != args.end() && it->is_object()) {
    auto& given = static_cast<Json::object_t::Container&>(it->get_ref<Json::object_t&>());
    members.reserve(given.size() + 3);
    for (auto& [key, value] : given) members.emplace_back(key, std::move(value));
  } else {
    members.reserve(3);
  }
  // Keys inside options win. A sibling message, title or kind is moved in only when options lacks
  // it, so {message: "a", options: {message: "b"}} keeps "b".
  for (const char* key : {"message", "title", "kind"}) {
    auto it = args.find(key);
    if (!options.contains(key) && it != args.end()) options[key] = std::move(*it);
  }
  return options;
}

Json path_json(const std::filesystem::path& p) { return p.string(); }

// The fields both file pickers take; the first bad one, in the order title, defaultPath,
// filters, is the error.
template <typename PickerOptions>
std::optional<std::string> read_picker_fields(const Json& o, PickerOptions& options) {
  auto title = text_option(o, "title");
  if (!title) return title.error();
  auto path = text_option(o, "defaultPath");
  if (!path) return path.error();
  // A path holding a NUL byte is refused here, before it reaches default_path.
  if (path->find('\0') != std::string::npos) return invalid_option("defaultPath", "a path without NUL characters");
  auto filters = filters_option(o);
  if (!filters) return filters.error();
  options.title = *title;
  options.default_path = *path;
  options.filters = std::move(*filters);
  return std::nullopt;
}

}  // namespace

std::expected<OpenDialogOptions, std::string> read_open_options(const Json& o) {
  OpenDialogOptions options;
  // Picker fields are checked first, then multiple, directory and canCreateDirectories in that
  // order, and the first failure is returned. The defaults are false, false and true.
  if (auto error = read_picker_fields(o, options)) return std::unexpected(*error);
  auto multiple = bool_option(o, "multiple", false);
  auto directory = bool_option(o, "directory", false);
  auto create = bool_option(o, "canCreateDirectories", true);
  for (const auto* e : {&multiple, &directory, &create}) if (!*e) return std::unexpected(e->error());
  options.multiple = *multiple;
  options.directory = *directory;
  options.can_create_directories = *create;
  return options;
}

std::expected<SaveDialogOptions, std::string> read_save_options(const Json& o) {
  SaveDialogOptions options;
  // The same picker fields as opening, plus canCreateDirectories with a default of true.
  if (auto error = read_picker_fields(o, options)) return std::unexpected(*error);
  auto create = bool_option(o, "canCreateDirectories", true);
  if (!create) return std::unexpected(create.error());
  options.can_create_directories = *create;
  return options;
}

std::expected<MessageDialogOptions, std::string> read_message_options(const Json& o,
                                                                      MessageButtons buttons) {
  MessageDialogOptions options;
  options.buttons = buttons;
  auto message = text_option(o, "message");
  auto title = text_option(o, "title");
  // Message errors are reported before title errors, and the label errors follow in the same
  // order.
  if (!message) return std::unexpected(message.error());
  if (!title) return std::unexpected(title.error());
  options.message = *message;
  options.title = *title;
  options.kind = kind_option(o);
  // An ask dialog reads yesLabel and noLabel; message and confirm read okLabel and cancelLabel
  // into the same fields.
  const char* ok_key = buttons == MessageButtons::yes_no ? "yesLabel" : "okLabel";
  const char* cancel_key = buttons == MessageButtons::yes_no ? "noLabel" : "cancelLabel";
  auto ok = text_option(o, ok_key);
  auto cancel = text_option(o, cancel_key);
  if (!ok) return std::unexpected(ok.error());
  if (!cancel) return std::unexpected(cancel.error());
  options.ok_label = *ok;
  options.cancel_label = *cancel;
  return options;
}

std::string DialogFacility::page_script() const { return kPageScript; }

void DialogFacility::handle(FacilityCall call) {
  // Without a Dialogs implementation, every command fails before its arguments are touched.
  if (!dialogs_) return call.reply(fail("native dialogs are not available in this build"));
  // options_of moves values out of call.args, so the arguments are not read again after this.
  const Json options = options_of(call.args);
  // The reply is moved into shared ownership so the dialog callback, which runs after handle
  // returns, can answer through it.
  auto reply = std::make_shared<Reply>(std::move(call.reply));
  if (call.command == "open") {
    auto read = read_open_options(options);
    if (!read) return (*reply)(fail(read.error()));
    const bool multiple = read->multiple, directory = read->directory;
    // recursive is read outside read_open_options, and a non-boolean value counts as false instead
    // of failing.
    const bool recursive = bool_option(options, "recursive", false).value_or(false);
    auto admitted = admitted_;
    dialogs_->open(*read, [reply, admitted, multiple, directory, recursive](
                              std::optional<std::vector<std::filesystem::path>> picked) {
      // A cancel and an empty pick both answer null.
      if (!picked || picked->empty()) return (*reply)(Json(nullptr));
      // Every picked path is admitted before the reply is sent: folders with the recursive flag,
      // files one by one.
      for (const auto& p : *picked) {
        if (directory)
          admitted->admit_directory(p, recursive);
        else
          admitted->admit_file(p);
      }
      // Without multiple, only the first path is returned, as a string; with it, an array of
      // strings.
      if (!multiple) return (*reply)(path_json(picked->front()));
      Json list = Json::array();
      for (const auto& p : *picked) list.push_back(path_json(p));
      (*reply)(std::move(list));
    });
    return;
  }
  if (call.command == "save") {
    auto read = read_save_options(options);
    if (!read) return (*reply)(fail(read.error()));
    auto admitted = admitted_;
    dialogs_->save(*read, [reply, admitted](std::optional<std::filesystem::path> picked) {
      if (!picked) return (*reply)(Json(nullptr));
      // A saved path is admitted as a file before the reply.
      admitted->admit_file(*picked);
      (*reply)(path_json(*picked));
    });
    return;
  }
  MessageButtons buttons;
  if (call.command == "message") buttons = MessageButtons::ok;
  else if (call.command == "ask") buttons = MessageButtons::yes_no;
  else if (call.command == "confirm") buttons = MessageButtons::ok_cancel;
  else return (*reply)(fail("Command plugin:dialog|" + call.command + " not found"));
  auto read = read_message_options(options, buttons);
  if (!read) return (*reply)(fail(read.error()));
  // The page receives the dialog's boolean as a JSON true or false.
  dialogs_->message(*read, [reply](bool confirmed) { (*reply)(Json(confirmed)); });
}

}  // namespace kestrava::shell::dialog
