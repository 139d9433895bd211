#pragma once
// The SQL facility ("plugin:sql|..."): load, execute, select, close on SQLite databases in the
// application's roaming folder, one connection and worker thread per database.
#include <filesystem>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "shell/facilities/sql/sql_connection.h"
#include "shell/facility.h"

namespace kestrava::shell::sql {

class SqlFacility : public Facility {
 public:
  explicit SqlFacility(std::filesystem::path folder);
  ~SqlFacility() override;

  std::string_view name() const override { return "sql"; }
  void handle(FacilityCall call) override;
  void on_exit() override;

 private:
  void load(FacilityCall& call);
  void run_statement(FacilityCall& call, bool select);
  void close(FacilityCall& call);
  void retire(std::unique_ptr<Connection> connection);

  std::filesystem::path folder_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<Connection>> connections_;
  // Closed connections finish their queue on their own worker; they are joined at exit.
  std::vector<std::unique_ptr<Connection>> retired_;
};

}  // namespace kestrava::shell::sql
