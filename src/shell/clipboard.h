#pragma once
// The system clipboard's text, implemented per platform (src/shell/gtk/clipboard_gtk.cpp).
// Called on the main thread; read answers once, later, on the main thread.
#include <functional>
#include <optional>
#include <string>

namespace kestrava::shell {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Nothing when the clipboard holds no text.
  virtual void read_text(std::function<void(std::optional<std::string>)> done) = 0;
  virtual void write_text(const std::string& text) = 0;
};

}  // namespace kestrava::shell
