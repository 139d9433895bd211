#pragma once
// The file-system facility ("plugin:fs|..."). Every path argument is checked against the call's
// scope and the dialog-admitted paths before anything touches the disk; the work itself runs on
// the facility's own thread, in arrival order.
#include <chrono>
#include <memory>

#include "shell/facilities/fs/fs_scope.h"
#include "shell/facility.h"
#include "shell/resources.h"
#include "shell/serial_worker.h"

namespace kestrava::shell::fs {

// How long closing the window waits for the file-system call under way.
inline constexpr std::chrono::milliseconds kExitGrace{2000};

// Largest file read whole into one answer. The page reads key, settings and document files of a
// few megabytes at most this way; the answer grows to six times the file's size for a text of
// control characters (each written as \u0000), and the page's view of it costs as much again.
inline constexpr std::uintmax_t kMaxWholeRead = 32u * 1024u * 1024u;

// Most entries one read_dir answers. The page lists folders the user picked (screenshots, exports)
// of at most hundreds of files; a folder past this is refused rather than answered as a list of
// millions.
inline constexpr std::size_t kMaxFolderEntries = 10'000;

class FsFacility : public Facility {
 public:
  FsFacility(std::shared_ptr<AdmittedPaths> admitted, std::shared_ptr<ResourceTable> resources);
  ~FsFacility() override;

  std::string_view name() const override { return "fs"; }
  void handle(FacilityCall call) override;
  void on_exit() override;

  // Runs one call on the calling thread (the facility's worker runs these).
  CommandResult run(const FacilityCall& call);

 private:
  std::shared_ptr<AdmittedPaths> admitted_;
  std::shared_ptr<ResourceTable> resources_;
  SerialWorker worker_;
};

}  // namespace kestrava::shell::fs
