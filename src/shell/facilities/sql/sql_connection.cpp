#include "shell/facilities/sql/sql_connection.h"

#include <spdlog/spdlog.h>

#include "shell/facilities/sql/database_path.h"
#include "shell/facilities/sql/sql_statements.h"

namespace kestrava::shell::sql {
namespace {

constexpr const char* kSettings =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA foreign_keys = ON;"
    "PRAGMA synchronous = NORMAL;";
constexpr int kBusyTimeoutMs = 5000;

std::string not_loaded(const std::string& url) { return "database " + url + " not loaded"; }

// The page's statements name no file: ATTACH and VACUUM INTO would have SQLite open or create any
// path the page gives (outside the application folder, and past the checks made for the
// database's own files). Only the nameless temporary database a plain VACUUM attaches is let
// through; a name given as an expression or a parameter reaches here as no text and is refused.
// Nor do they name a folder: setting temp_store_directory (data_store_directory where SQLite has
// it) would have SQLite create its temporary files in any folder the page gives, for every
// database of the process. Reading the setting, or clearing it back to the system's folder, stays
// allowed.
// Nor do they reach SQLite's native pointers: fts3_tokenizer() answers a tokenizer's address, and
// given one registers whatever lies there as code to run.
// Nor do they change what holds beyond their own statement's connection: the heap limits are the
// process's (a hard limit, once lowered, cannot be raised again, and every other database then
// runs out of memory), and a lock wait of weeks holds the worker and the application's exit.
// Reading these settings stays allowed.
int refuse_named_files(void*, int action, const char* first, const char* second, const char*, const char*) {
  if (action == SQLITE_FUNCTION)
    return second != nullptr && sqlite3_stricmp(second, "fts3_tokenizer") == 0 ? SQLITE_DENY : SQLITE_OK;
  if (action == SQLITE_PRAGMA) {
    if (first == nullptr || second == nullptr) return SQLITE_OK;
    const auto named = [first](const char* name) { return sqlite3_stricmp(first, name) == 0; };
    if (named("hard_heap_limit") || named("soft_heap_limit") || named("busy_timeout")) return SQLITE_DENY;
    return *second != '\0' && (named("temp_store_directory") || named("data_store_directory")) ? SQLITE_DENY
                                                                                              : SQLITE_OK;
  }
  if (action != SQLITE_ATTACH) return SQLITE_OK;
  return first != nullptr && *first == '\0' ? SQLITE_OK : SQLITE_DENY;
}

}  // namespace

Connection::Connection(std::string url, std::filesystem::path file, std::filesystem::path folder)
    : url_(std::move(url)), file_(std::move(file)), folder_(std::move(folder)) {
  worker_.post([this] { open(); });
}

Connection::~Connection() {
  worker_.post([this] {
    if (db_ != nullptr) sqlite3_close_v2(db_);
    db_ = nullptr;
  });
  worker_.stop();
}

void Connection::open() {
  const bool memory = file_ == kMemory;
  if (!memory) {
    if (auto prepared = prepare_private_file(file_, folder_); !prepared) {
      open_error_ = prepared.error();
      failed_ = true;
      return;
    }
  }
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(memory ? ":memory:" : file_.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    open_error_ = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    failed_ = true;
    return;
  }
  sqlite3_extended_result_codes(db, 0);
  sqlite3_set_authorizer(db, refuse_named_files, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  char* message = nullptr;
  if (sqlite3_exec(db, kSettings, nullptr, nullptr, &message) != SQLITE_OK) {
    open_error_ = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    sqlite3_close_v2(db);
    failed_ = true;
    return;
  }
  db_ = db;
  spdlog::debug("database {} opened", url_);
}

CommandResult Connection::run(const std::function<CommandResult(sqlite3*)>& body) {
  if (db_ == nullptr) return fail(open_error_ ? *open_error_ : not_loaded(url_));
  return body(db_);
}

void Connection::when_open(Reply reply) {
  if (!worker_.post_call("plugin:sql|load", reply,
                         [this] { return run([this](sqlite3*) -> CommandResult { return Json(url_); }); }))
    reply(fail(not_loaded(url_)));
}

void Connection::execute(std::string query, Json values, Reply reply) {
  if (!worker_.post_call("plugin:sql|execute", reply,
                         [this, query = std::move(query), values = std::move(values)] {
                           return run([&](sqlite3* db) { return sql::execute(db, query, values); });
                         }))
    reply(fail(not_loaded(url_)));
}

void Connection::select(std::string query, Json values, Reply reply) {
  if (!worker_.post_call("plugin:sql|select", reply,
                         [this, query = std::move(query), values = std::move(values)] {
                           return run([&](sqlite3* db) { return sql::select(db, query, values); });
                         }))
    reply(fail(not_loaded(url_)));
}

void Connection::close(Reply reply) {
  if (!worker_.post_call("plugin:sql|close", reply, [this]() -> CommandResult {
        if (db_ != nullptr) sqlite3_close_v2(db_);
        db_ = nullptr;
        open_error_ = not_loaded(url_);
        return Json(true);
      }))
    reply(fail(not_loaded(url_)));
}

}  // namespace kestrava::shell::sql
