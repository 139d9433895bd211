#pragma once
// A shell facility: a named group of page commands ("plugin:NAME|COMMAND"), an optional page
// script injected into every page load, and its own checks. Facilities are platform-neutral; what
// needs the windowing system goes through the interfaces in this folder, implemented per platform
// (src/shell/gtk/ on Linux).
#include <string>
#include <string_view>
#include <vector>

#include "main/command_result.h"

namespace kestrava::shell {

class Window;

// Path patterns a facility call may touch ("**" reaches every path).
struct PathScope {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct FacilityCall {
  std::string command;       // the part after "|", e.g. "read_text_file"
  Json args;                 // the page's argument object
  std::string window_label;  // the calling window, "main"
  PathScope scope;           // union of the allowed entries' scopes and the facility's global one
  Reply reply;               // may be called from any thread, exactly once
};

class Facility {
 public:
  virtual ~Facility() = default;
  // "sql", "fs", "clipboard-manager", ...
  virtual std::string_view name() const = 0;
  // Script added to every page load, in registration order; empty for none.
  virtual std::string page_script() const { return {}; }
  // Runs on the main thread after the permission check; long work goes to a thread of its own.
  virtual void handle(FacilityCall call) = 0;
  // Called on the main thread once a window exists, before it is first shown.
  virtual void on_window_created(Window&) {}
  // Called once when the application exits (write state, close connections).
  virtual void on_exit() {}
};

}  // namespace kestrava::shell
