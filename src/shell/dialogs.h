#pragma once
// Native dialogs, implemented per platform (src/shell/gtk/dialogs_gtk.cpp). Called on the main
// thread; each answers once, later, on the main thread.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrava::shell {

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "png", "json"; "*" for every file
};

struct OpenDialogOptions {
  std::string title;
  std::filesystem::path default_path;  // a folder to start in, or a file to preselect
  std::vector<DialogFilter> filters;
  bool multiple = false;
  bool directory = false;
  bool can_create_directories = true;
};

struct SaveDialogOptions {
  std::string title;
  std::filesystem::path default_path;  // a file name, a folder, or a folder and a file name
  std::vector<DialogFilter> filters;
  bool can_create_directories = true;
};

enum class MessageKind { info, warning, error };
enum class MessageButtons { ok, ok_cancel, yes_no };

struct MessageDialogOptions {
  std::string title;
  std::string message;
  MessageKind kind = MessageKind::info;
  MessageButtons buttons = MessageButtons::ok;
  std::string ok_label;      // empty: the platform's own
  std::string cancel_label;  // empty: the platform's own
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen paths, or nothing when cancelled.
  virtual void open(const OpenDialogOptions& options,
                    std::function<void(std::optional<std::vector<std::filesystem::path>>)> done) = 0;
  virtual void save(const SaveDialogOptions& options,
                    std::function<void(std::optional<std::filesystem::path>)> done) = 0;
  // True for OK or Yes.
  virtual void message(const MessageDialogOptions& options, std::function<void(bool)> done) = 0;
};

}  // namespace kestrava::shell
