#pragma once
// The dialog facility ("plugin:dialog|open", "save", "message", "ask", "confirm"). Paths the user
// picks are admitted to the file-system facility for the rest of the run. Its page script makes
// window.alert show a message without waiting and window.confirm answer a promise.
#include <memory>

#include "shell/dialogs.h"
#include "shell/facilities/fs/fs_scope.h"
#include "shell/facility.h"

namespace kestrava::shell::dialog {

class DialogFacility : public Facility {
 public:
  DialogFacility(std::shared_ptr<Dialogs> dialogs, std::shared_ptr<fs::AdmittedPaths> admitted)
      : dialogs_(std::move(dialogs)), admitted_(std::move(admitted)) {}

  std::string_view name() const override { return "dialog"; }
  std::string page_script() const override;
  void handle(FacilityCall call) override;

 private:
  std::shared_ptr<Dialogs> dialogs_;
  std::shared_ptr<fs::AdmittedPaths> admitted_;
};

// Reading the page's option objects (exposed for tests).
std::expected<OpenDialogOptions, std::string> read_open_options(const Json& options);
std::expected<SaveDialogOptions, std::string> read_save_options(const Json& options);
std::expected<MessageDialogOptions, std::string> read_message_options(const Json& options,
                                                                      MessageButtons buttons);

}  // namespace kestrava::shell::dialog
