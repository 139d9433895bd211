#include "shell/facilities/log/size_capped_file_sink.h"

#include <spdlog/pattern_formatter.h>

#include <system_error>
#include <utility>

namespace kestrava::logging {

SizeCappedFileSink::SizeCappedFileSink(std::filesystem::path path, std::size_t max_bytes)
    : path_(std::move(path)), max_bytes_(max_bytes) {
  reopen(false);
}

SizeCappedFileSink::~SizeCappedFileSink() = default;

std::optional<std::string> SizeCappedFileSink::open_problem() {
  std::lock_guard lock(mutex_);
  return problem_;
}

void SizeCappedFileSink::reopen(bool empty) {
  file_.reset();
  size_ = 0;
  // The log is written from the main thread before the window opens: a FIFO, a device or a link
  // at its name is refused at once instead of waiting for a reader or writing somewhere else.
  net::OpenRequest request{.read = false, .write = true, .append = true, .truncate = empty,
                           .create = true, .links = net::Links::refuse};
  auto opened = net::open_regular_file(path_, request);
  if (!opened) {
    const std::string& text = opened.error().text;
    problem_ = text.starts_with(path_.string()) ? text : path_.string() + ": " + text;
    return;
  }
  problem_.reset();
  size_ = static_cast<std::size_t>(opened->size());
  file_.emplace(std::move(*opened));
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
    file_.reset();
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    reopen(true);
  }
  if (!file_) {
    // A folder that vanished (or a file removed behind our back) is recreated on the next record.
    reopen(false);
    if (!file_) return;
  }
  // Written straight to the file, so every record is on the disk when the call returns.
  if (file_->write_all(record)) size_ += record.size();
}

void SizeCappedFileSink::sink_it_(const spdlog::details::log_msg& message) {
  spdlog::memory_buf_t line;
  formatter_->format(message, line);
  write_unlocked(std::string_view(line.data(), line.size()));
}

void SizeCappedFileSink::flush_() {}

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
