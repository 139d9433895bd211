/*
 * Routes the page's sql commands to one Connection per database URL, kept in a map guarded by a
 * mutex. load creates the connection, and with it its worker, on first use, and answers once that
 * worker has tried to open the file. execute and select look the connection up and post to its
 * worker. close moves connections out of the map into the retired list, where they stay alive
 * until on_exit destroys them outside the lock, draining each queue and joining each worker.
 */
#include "shell/facilities/sql/sql_facility.h"

#include "shell/facilities/facility_args.h"
#include "shell/facilities/sql/database_path.h"

namespace kestrava::shell::sql {
namespace {

std::string not_loaded(const std::string& url) { return "database " + url + " not loaded"; }

}  // namespace

SqlFacility::SqlFacility(std::filesystem::path folder) : folder_(std::move(folder)) {}

SqlFacility::~SqlFacility() { on_exit(); }

void SqlFacility::handle(FacilityCall call) {
  if (call.command == "load") return load(call);
  if (call.command == "execute") return run_statement(call, false);
  if (call.command == "select") return run_statement(call, true);
  if (call.command == "close") return close(call);
  call.reply(fail("Command plugin:sql|" + call.command + " not found"));
}

void SqlFacility::load(FacilityCall& call) {
  FacilityArgs in("plugin:sql|load", call.args);
  auto url = in.text("db");
  if (!url) return call.reply(fail(url.error()));
  auto file = database_file(*url, folder_);
  if (!file) return call.reply(fail(file.error()));
  Connection* connection = nullptr;
  {
    std::lock_guard lock(mutex_);
    auto& slot = connections_[*url];
    // A connection whose open failed is replaced, so a later load tries the file again. The old
    // one is retired rather than destroyed here, because destroying it would wait on its worker
    // while the lock is held.
    if (slot && slot->failed()) retire(std::move(slot));
    if (!slot) slot = std::make_unique<Connection>(*url, *file, folder_);
    connection = slot.get();
  }
  // Called after the lock is released; the reply comes from the connection's worker once its open
  // has run.
  connection->when_open(std::move(call.reply));
}

void SqlFacility::run_statement(FacilityCall& call, bool select) {
  FacilityArgs in(select ? "plugin:sql|select" : "plugin:sql|execute", call.args);
  auto url = in.text("db");
  if (!url) return call.reply(fail(url.error()));
  auto query = in.text("query");
  if (!query) return call.reply(fail(query.error()));
  auto values = in.array_or_empty("values");
  if (!values) return call.reply(fail(values.error()));
  // Posting while the lock is held keeps this statement ahead of any close from another thread
  // that removes the entry.
  std::lock_guard lock(mutex_);
  auto it = connections_.find(*url);
  if (it == connections_.end()) return call.reply(fail(not_loaded(*url)));
  if (select)
    it->second->select(std::move(*query), std::move(*values), std::move(call.reply));
  else
    it->second->execute(std::move(*query), std::move(*values), std::move(call.reply));
}

void SqlFacility::close(FacilityCall& call) {
  FacilityArgs in("plugin:sql|close", call.args);
  auto url = in.optional_text("db");
  if (!url) return call.reply(fail(url.error()));
  std::lock_guard lock(mutex_);
  if (*url) {
    auto it = connections_.find(**url);
    if (it == connections_.end()) return call.reply(fail(not_loaded(**url)));
    // Close is queued before the connection is retired, so it runs after every statement already
    // posted to that worker.
    it->second->close(std::move(call.reply));
    retire(std::move(it->second));
    connections_.erase(it);
    return;
  }
  // Without a name every database closes; the answer comes once the last one has.
  auto remaining = std::make_shared<std::atomic<std::size_t>>(connections_.size());
  auto reply = std::make_shared<Reply>(std::move(call.reply));
  // With no databases loaded, the answer is true at once.
  if (connections_.empty()) return (*reply)(Json(true));
  for (auto& [name, connection] : connections_) {
    connection->close([remaining, reply](CommandResult) {
      if (--*remaining == 0) (*reply)(Json(true));
    });
    retire(std::move(connection));
  }
  connections_.clear();
}

void SqlFacility::retire(std::unique_ptr<Connection> connection) {
  retired_.push_back(std::move(connection));
}

void SqlFacility::on_exit() {
  std::map<std::string, std::unique_ptr<Connection>> open;
  std::vector<std::unique_ptr<Connection>> retired;
  {
    // Both lists are swapped out under the lock and destroyed after it, so joining workers never
    // holds the mutex. A second call, such as the destructor after an earlier on_exit, finds both
    // lists empty.
    std::lock_guard lock(mutex_);
    open.swap(connections_);
    retired.swap(retired_);
  }
  // Destroying a connection runs its queue, closes the database and joins its worker.
  open.clear();
  retired.clear();
}

}  // namespace kestrava::shell::sql
