/*
 * Serves the updater commands check, download, install and download_and_install on a worker,
 * ordered through shared state. check stores the offer in offer_; download fetches that offer into
 * a private temporary folder and verifies it before recording it in downloaded_; install consumes
 * downloaded_. Every step first requires a configured public key, and on_exit cancels work, stops
 * the worker and deletes the folder.
 */
#include "shell/facilities/updater/updater_facility.h"

#include <stdlib.h>

#include <spdlog/spdlog.h>

#include <vector>

#include "shell/facilities/event/event_facility.h"
#include "shell/facilities/facility_args.h"
#include "shell/facilities/updater/install.h"
#include "shell/facilities/updater/update_client.h"

namespace kestrava::shell::updater {
namespace {

// Started carries contentLength, null when unknown; Progress carries chunkLength; Finished carries
// no data.
Json event_payload(const DownloadEvent& e) {
  switch (e.kind) {
    case DownloadEvent::Kind::started:
      return {{"event", "Started"},
              {"data", {{"contentLength", e.content_length ? Json(*e.content_length) : Json()}}}};
    case DownloadEvent::Kind::progress:
      return {{"event", "Progress"}, {"data", {{"chunkLength", e.chunk_length}}}};
    case DownloadEvent::Kind::finished:
      break;
  }
  return {{"event", "Finished"}};
}

}  // namespace

std::string no_key_text() {
  return "No update public key (pubkey) is configured in this build: updates cannot be verified, "
         "so none is installed";
}

UpdaterFacility::UpdaterFacility(UpdaterConfig config, Emit emit)
    : config_(std::move(config)), emit_(std::move(emit)) {}

UpdaterFacility::~UpdaterFacility() { on_exit(); }

void UpdaterFacility::on_exit() {
  // cancel_ is set before the worker stops so a running fetch or download gives up; the destructor
  // calls this too, and the cleared folder_ makes a second call skip the removal.
  cancel_ = true;
  worker_.stop();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
}

std::expected<PublicKey, std::string> UpdaterFacility::key() const {
  if (config_.public_key.empty()) return std::unexpected(no_key_text());
  return parse_public_key(config_.public_key);
}

void UpdaterFacility::handle(FacilityCall call) {
  FacilityArgs in("plugin:updater|" + call.command, call.args);
  std::string event;
  // Only the download commands take an event name; when given it must be a valid one, and an empty
  // or missing one means no events are sent.
  if (call.command == "download" || call.command == "download_and_install") {
    auto name = in.optional_text("event");
    if (!name) return call.reply(fail(name.error()));
    event = name->value_or("");
    if (!event.empty() && !events::valid_event_name(event))
      return call.reply(fail(in.invalid("event", "not an event name")));
  } else if (call.command != "check" && call.command != "install") {
    return call.reply(fail("Command plugin:updater|" + call.command + " not found"));
  }
  // Moved into a shared_ptr so the posted task can outlive this call.
  auto shared = std::make_shared<FacilityCall>(std::move(call));
  // Network and disk work stays off the main thread, one request after another.
  const bool posted = worker_.post_call("plugin:updater|" + shared->command, shared->reply,
                                        [this, shared, event] {
    const auto& command = shared->command;
    CommandResult result;
    if (command == "check") {
      result = check();
    } else if (command == "download") {
      result = download(event);
    } else if (command == "install") {
      result = install();
    } else {
      result = download(event);
      // download_and_install installs only after a successful download.
      if (result) result = install();
    }
    if (!result) spdlog::warn("updater {}: {}", command, result.error());
    return result;
  });
  // A refused post is answered here, so each call still gets one reply.
  if (!posted) shared->reply(fail("the updater is shutting down"));
}

CommandResult UpdaterFacility::check() {
  if (auto k = key(); !k) return fail(k.error());
  auto body = fetch_manifest(config_.manifest_url, &cancel_);
  if (!body) return fail(body.error());
  auto manifest = parse_manifest(*body);
  if (!manifest) return fail(manifest.error());
  auto offer = offer_from(*manifest, config_.current_version, config_.platform);
  if (!offer) return fail(offer.error());
  // Each successful check replaces offer_, with an empty offer when nothing newer exists, so a
  // later download fails until a newer version is offered; a failed check leaves it as it was.
  offer_ = *offer;
  if (!*offer) {
    spdlog::info("updater: no version newer than {} offered", config_.current_version);
    return Json(nullptr);
  }
  spdlog::info("updater: version {} offered", (*offer)->version);
  return offer_json(**offer);
}

CommandResult UpdaterFacility::download(const std::string& event) {
  auto k = key();
  if (!k) return fail(k.error());
  if (!offer_) return fail("No update to download: check for an update first");
  auto signature = parse_signature(offer_->release.signature);
  if (!signature) return fail(signature.error());

  // mkdtemp replaces the six X's and creates the folder; it is made once and reused by later
  // downloads.
  if (folder_.empty()) {
    auto base = (config_.download_parent / "kestrava-update-XXXXXX").string();
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
      return fail("Download failed: cannot create a private folder in " + config_.download_parent.string());
    folder_ = name.data();
  }
  const auto file = folder_ / ("kestrava-" + offer_->version);
  // Cleared first so a failed attempt leaves nothing installable; the file is also removed when
  // download or verification fails.
  downloaded_.reset();
  auto on_event = [&](const DownloadEvent& e) {
    if (!event.empty() && emit_) emit_(event, event_payload(e));
  };
  if (auto got = updater::download(offer_->release.url, file, on_event, cancel_); !got) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return fail(got.error());
  }
  if (auto verified = verify_file(*k, *signature, file); !verified) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return fail(verified.error());
  }
  downloaded_ = Downloaded{file, *signature, offer_->version};
  return Json(nullptr);
}

CommandResult UpdaterFacility::install() {
  auto k = key();
  if (!k) return fail(k.error());
  if (!downloaded_) return fail("No verified update to install: download it first");
  // The file is removed and the record cleared whether or not installing worked, so a retry needs
  // a fresh download.
  auto installed = install_executable(downloaded_->file, config_.install_target, *k, downloaded_->signature);
  std::error_code ignored;
  std::filesystem::remove(downloaded_->file, ignored);
  const auto version = downloaded_->version;
  downloaded_.reset();
  if (!installed) return fail(installed.error());
  spdlog::info("updater: version {} installed at {}; it starts with the next launch", version,
               config_.install_target.string());
  return Json(nullptr);
}

}  // namespace kestrava::shell::updater
