#pragma once
// The desktop's handlers for addresses and files, implemented per platform
// (src/shell/gtk/opener_gtk.cpp). Each answers nothing on success or the failure's text.
#include <filesystem>
#include <optional>
#include <string>

namespace kestrava::shell {

class DesktopOpener {
 public:
  virtual ~DesktopOpener() = default;
  virtual std::optional<std::string> open_url(const std::string& url) = 0;
  // Shows the file in the file manager, selected where the file manager can.
  virtual std::optional<std::string> reveal(const std::filesystem::path& path) = 0;
};

}  // namespace kestrava::shell
