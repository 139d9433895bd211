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

namespace {

// A record longer than the whole file may hold keeps its start and its line end; the cut falls on
// a character boundary so the file stays UTF-8.
std::string_view fitted(std::string_view record, std::size_t max_bytes, std::string& storage) {
  if (record.size() <= max_bytes) return record;
  if (max_bytes == 0) return {};
  std::size_t keep = max_bytes - 1;
  while (keep > 0 && (static_cast<unsigned char>(record[keep]) & 0xC0) == 0x80) --keep;
  storage.assign(record.substr(0, keep));
  storage.push_back('\n');
  return storage;
}

}  // namespace

void SizeCappedFileSink::write_unlocked(std::string_view whole) {
  std::string cut;
  const std::string_view record = fitted(whole, max_bytes_, cut);
  if (record.empty()) return;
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

// The message with its line breaks written as \r and \n, so that one record is always one line
// and text from the page cannot pass itself off as further records.
class OneLineMessage final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& message, const std::tm&,
              spdlog::memory_buf_t& out) override {
    const auto& payload = message.payload;
    const char* run = payload.data();
    const char* end = payload.data() + payload.size();
    for (const char* at = run; at != end; ++at) {
      if (*at != '\r' && *at != '\n') continue;
      out.append(run, at);
      const std::string_view escaped = *at == '\r' ? "\\r" : "\\n";
      out.append(escaped.data(), escaped.data() + escaped.size());
      run = at + 1;
    }
    out.append(run, end);
  }
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<OneLineMessage>();
  }
};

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
  formatter->add_flag<LevelInCapitals>('*');
  formatter->add_flag<OneLineMessage>('&').set_pattern("[%Y-%m-%d][%H:%M:%S][%n][%*] %&");
  return formatter;
}

}  // namespace kestrava::logging
