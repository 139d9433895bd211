/*
 * Sets up process-wide logging and lets the page write into it. install_logging joins standard
 * output and two size-capped files under one default spdlog logger that flushes every record; the
 * facility logs page records through that logger and flushes it when the window closes.
 */
#include "shell/facilities/log/log_facility.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <system_error>

#include "main/app_identity.h"
#include "shell/facilities/log/size_capped_file_sink.h"
#include "shell/facility_slots.h"

namespace kestrava::logging {

LogFiles install_logging(const std::filesystem::path& log_dir) {
  std::error_code error;
  std::filesystem::create_directories(log_dir, error);
  LogFiles files{log_dir / (std::string(identity::kProductName) + ".log"),
                 log_dir / (std::string(identity::kSlug) + ".log")};
  // The product file is opened before the slug name is checked, so on a file system that folds
  // case the slug name already exists as the same file and gets renamed.
  auto product = std::make_shared<SizeCappedFileSink>(files.product);
  if (std::filesystem::exists(files.slug, error) &&
      std::filesystem::equivalent(files.product, files.slug, error)) {
    files.slug = log_dir / (std::string(identity::kSlug) + "-app.log");
  }
  auto slug = std::make_shared<SizeCappedFileSink>(files.slug);
  auto out = std::make_shared<spdlog::sinks::stdout_sink_mt>();

  auto logger = std::make_shared<spdlog::logger>(
      std::string(identity::kSlug), spdlog::sinks_init_list{out, product, slug});
  logger->set_formatter(make_line_formatter());
  logger->set_level(spdlog::level::trace);
  logger->flush_on(spdlog::level::trace);
  spdlog::set_default_logger(logger);
  // Open problems are reported only once the logger is installed, so the warning still reaches
  // standard output and any file that did open.
  for (const auto& sink : {product, slug})
    if (auto problem = sink->open_problem()) spdlog::warn("log file not written: {}", *problem);
  return files;
}

namespace {

class LogFacility final : public shell::Facility {
 public:
  std::string_view name() const override { return "log"; }

  // The page may write a record of its own: {level: "trace"|"debug"|"info"|"warn"|"error",
  // message}. Nothing is forwarded back to the page.
  void handle(shell::FacilityCall call) override {
    if (call.command != "log") {
      call.reply(fail("Command plugin:log|" + call.command + " not found"));
      return;
    }
    std::string message;
    if (auto it = call.args.find("message"); it != call.args.end() && it->is_string())
      message = it->get<std::string>();
    // A missing or unrecognised level, "info" and "critical" included, logs at info; a missing or
    // non-string message logs an empty message.
    auto level = spdlog::level::info;
    if (auto it = call.args.find("level"); it != call.args.end() && it->is_string()) {
      const auto& text = it->get_ref<const std::string&>();
      if (text == "trace") level = spdlog::level::trace;
      else if (text == "debug") level = spdlog::level::debug;
      else if (text == "warn") level = spdlog::level::warn;
      else if (text == "error") level = spdlog::level::err;
    }
    // The page's text goes in as an argument, not as the format string, so braces in it are
    // written as they are.
    spdlog::log(level, "{}", message);
    call.reply(Json(nullptr));
  }

  void on_exit() override { spdlog::default_logger()->flush(); }
};

}  // namespace
}  // namespace kestrava::logging

namespace kestrava::shell {

FacilityPtr make_log_facility(Host& host) {
  logging::install_logging(host.dirs().logs());
  return std::make_unique<logging::LogFacility>();
}

}  // namespace kestrava::shell
