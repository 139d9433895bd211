#pragma once
// A log file that never grows past its limit: when the file is not empty and the next record would
// make it larger than the limit, the file is deleted and opened again empty before the record is
// written; a record longer than the limit itself is cut to fit. No older file is kept.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/formatter.h>
#include <spdlog/sinks/base_sink.h>

#include "net/local_file.h"

namespace kestrava::logging {

inline constexpr std::size_t kMaxLogFileBytes = 40000;

class SizeCappedFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit SizeCappedFileSink(std::filesystem::path path,
                              std::size_t max_bytes = kMaxLogFileBytes);
  ~SizeCappedFileSink() override;

  // Writes one whole record (already formatted, line end included) under the size rule.
  void write_record(std::string_view record);
  std::size_t file_size();
  const std::filesystem::path& path() const { return path_; }
  // Why the file is not being written ("<path> is not a regular file"), while it is not.
  std::optional<std::string> open_problem();

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override;
  void flush_() override;

 private:
  void write_unlocked(std::string_view record);
  void reopen(bool empty);

  std::filesystem::path path_;
  std::size_t max_bytes_;
  std::optional<net::RegularFile> file_;
  std::size_t size_ = 0;
  std::optional<std::string> problem_;
};

// "[2024-05-23][14:03:09][kestrava][INFO] message": UTC date and time, the record's target (the
// logger's name), the level in capitals (critical records count as ERROR), the message with CR and
// LF written as \r and \n.
std::unique_ptr<spdlog::formatter> make_line_formatter();

}  // namespace kestrava::logging
