#pragma once
// One open database: one SQLite connection and one worker thread of its own that runs the page's
// statements in the order they arrive. Every call answers through its reply from that thread.
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "main/command_result.h"
#include "shell/serial_worker.h"

namespace kestrava::shell::sql {

class Connection {
 public:
  // Starts the worker; the file is opened by the worker's first job.
  Connection(std::string url, std::filesystem::path file, std::filesystem::path folder);
  ~Connection();  // runs what is queued, closes the database, joins the worker
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Answers the URL once the database is open, or the reason it could not be opened.
  void when_open(Reply reply);
  void execute(std::string query, Json values, Reply reply);
  void select(std::string query, Json values, Reply reply);
  // Answers true after every earlier statement has run and the database is closed.
  void close(Reply reply);

  // True when opening failed (the facility then opens afresh on the next load).
  bool failed() const { return failed_.load(); }
  const std::string& url() const { return url_; }

 private:
  void open();
  CommandResult run(const std::function<CommandResult(sqlite3*)>& body);

  std::string url_;
  std::filesystem::path file_;
  std::filesystem::path folder_;
  sqlite3* db_ = nullptr;  // touched only on the worker
  std::optional<std::string> open_error_;
  std::atomic<bool> failed_{false};
  SerialWorker worker_;
};

}  // namespace kestrava::shell::sql
