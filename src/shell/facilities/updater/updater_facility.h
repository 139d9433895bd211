#pragma once
// The updater facility ("plugin:updater|check", "download", "install", "download_and_install").
// Nothing is installed unless its minisign signature verified against the public key this build
// was configured with; without a key the updater reports that and installs nothing.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <functional>

#include "main/command_result.h"
#include "shell/facilities/updater/manifest.h"
#include "shell/facilities/updater/minisign.h"
#include "shell/facility.h"
#include "shell/serial_worker.h"

namespace kestrava::shell::updater {

struct UpdaterConfig {
  std::string manifest_url;
  std::string public_key;  // the configured minisign public key (Base64 of its file); may be empty
  std::string current_version;
  std::string platform;
  std::filesystem::path install_target;  // the installed executable
  std::filesystem::path download_parent;  // a private folder for downloads is made below it
};

// "No update public key (pubkey) …": the text for a build without a key.
std::string no_key_text();

class UpdaterFacility : public Facility {
 public:
  // `emit` sends one event to the page (download progress).
  using Emit = std::function<void(std::string_view event, Json payload)>;
  UpdaterFacility(UpdaterConfig config, Emit emit);
  ~UpdaterFacility() override;

  std::string_view name() const override { return "updater"; }
  void handle(FacilityCall call) override;
  void on_exit() override;

 private:
  CommandResult check();
  CommandResult download(const std::string& event);
  CommandResult install();
  std::expected<PublicKey, std::string> key() const;

  UpdaterConfig config_;
  Emit emit_;
  // Touched only on the worker.
  std::optional<UpdateOffer> offer_;
  struct Downloaded {
    std::filesystem::path file;
    Signature signature;
    std::string version;
  };
  std::optional<Downloaded> downloaded_;
  std::filesystem::path folder_;
  std::atomic<bool> cancel_{false};
  SerialWorker worker_;
};

}  // namespace kestrava::shell::updater
