#pragma once
// The path facility ("plugin:path|join", "resolve_directory", ...): path texts, and the user's
// and the application's folders by name.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/facility.h"

namespace kestrava::shell::path {

// A folder by its name: "home", "desktop", "document", "download", "picture", "audio", "video",
// "public", "template", "config", "data", "localData", "cache", "temp", "runtime", "font",
// "executable", "resource", "appConfig", "appData", "appLocalData", "appCache", "appLog".
std::expected<std::filesystem::path, std::string> base_directory(std::string_view name);

class PathFacility : public Facility {
 public:
  std::string_view name() const override { return "path"; }
  void handle(FacilityCall call) override;
};

}  // namespace kestrava::shell::path
