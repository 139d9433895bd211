#include "shell/facilities/log/size_capped_file_sink.h"

#include <spdlog/pattern_formatter.h>

#include <system_error>

namespace kestrava::logging {

SizeCappedFileSink::SizeCappedFileSink(std::filesystem::path path, std::size_t max_bytes)
    : path_(std::move(path)), max_bytes_(max_bytes) {
  open("ab");
}

SizeCappedFileSink::~SizeCappedFileSink() {
  if (file_ != nullptr) std::fclose(file_);
}

void SizeCappedFileSink::open(const char* mode) {
  if (file_ != nullptr) std::fclose(file_);
  file_ = std::fopen(path_.c_str(), mode);
  size_ = 0;
  if (file_ == nullptr) return;
  std::error_code error;
  auto existing = std::filesystem::file_size(path_, error);
  if (!error) size_ = static_cast<std::size_t>(existing);
}

void SizeCappedFileSink::write_record(std::string_view record) {
  std::lock_guard lock(mutex_);
  write_unlocked(record);
}

std::size_t SizeCappedFileSink::file_size() {
  std::lock_guard lock(mutex_);
  return size_;
}

void SizeCappedFileSink::write_unlocked(std::string_view record) {
  if (size_ > 0 && size_ + record.size() > max_bytes_) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    open("wb");
  }
  if (file_ == nullptr) {
    // A folder that vanished (or a file removed behind our back) is recreated on the next record.
    open("ab");
    if (file_ == nullptr) return;
  }
  std::size_t written = std::fwrite(record.data(), 1, record.size(), file_);
  std::fflush(file_);
  size_ += written;
}

void SizeCappedFileSink::sink_it_(const spdlog::details::log_msg& message) {
  spdlog::memory_buf_t line;
  formatter_->format(message, line);
  write_unlocked(std::string_view(line.data(), line.size()));
}

void SizeCappedFileSink::flush_() {
  if (file_ != nullptr) std::fflush(file_);
}

namespace {

class LevelInCapitals final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& message, const std::tm&,
              spdlog::memory_buf_t& out) override {
    std::string_view text;
    switch (message.level) {
      case spdlog::level::trace: text = "TRACE"; break;
      case spdlog::level::debug: text = "DEBUG"; break;
      case spdlog::level::info: text = "INFO"; break;
      case spdlog::level::warn: text = "WARN"; break;
      default: text = "ERROR"; break;
    }
    out.append(text.data(), text.data() + text.size());
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<LevelInCapitals>();
  }
};

}  // namespace

std::unique_ptr<spdlog::formatter> make_line_formatter() {
  auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
  formatter->add_flag<LevelInCapitals>('*').set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%*] %v");
  return formatter;
}

}  // namespace kestrava::logging
