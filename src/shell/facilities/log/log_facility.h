#pragma once
// The logging facility: one facade (spdlog's default logger, named "kestrava") at level trace,
// writing every record to standard output and to the two log files of the log folder.
#include <filesystem>
#include <memory>

#include "shell/facility.h"

namespace kestrava::logging {

// The two files: "Kestrava.log" (product name) and "kestrava.log" (product slug). Where the file
// system folds letter case, the second becomes "kestrava-app.log" so they stay two files.
struct LogFiles {
  std::filesystem::path product;
  std::filesystem::path slug;
};

// Creates the log folder and installs the sinks as the process-wide default logger.
LogFiles install_logging(const std::filesystem::path& log_dir);

}  // namespace kestrava::logging
