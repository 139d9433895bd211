/*
 * Exercises the SQLite-backed SQL layer at three levels: the free execute and select functions
 * against an in-memory database, the database_file mapping from a "sqlite:" name to a path under a
 * config folder, and SqlFacility, which takes commands and answers through a callback. The
 * Statements fixture opens a fresh :memory: database for each test, so no tables carry over
 * between cases. The Facility fixture builds a per-process temporary folder that does not exist
 * yet, so load must create it, and turns each callback reply into a blocking result through a
 * promise. Error strings are compared exactly, so any change to their wording must be made here
 * too.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>

#include "shell/facilities/sql/database_path.h"
#include "shell/facilities/sql/sql_facility.h"
#include "shell/facilities/sql/sql_statements.h"

namespace kestrava::shell::sql {
namespace {

namespace stdfs = std::filesystem;

class Statements : public ::testing::Test {
 protected:
  // ":memory: gives each test its own empty database that vanishes when closed, so tests never see
  // each other's tables."
  void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK); }
  void TearDown() override { sqlite3_close(db); }
  // "Runs execute and fails the test with the error text if it did not succeed; the empty Json
  // returned on failure lets the test continue to its later checks."
  Json run(const char* query, Json values = Json::array()) {
    auto result = execute(db, query, values);
    EXPECT_TRUE(result.has_value()) << (result ? "" : result.error());
    return result ? *result : Json();
  }
  sqlite3* db = nullptr;
};

TEST_F(Statements, BindsEachKindAndTypesRowsByStoredValue) {
  run("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, txt TEXT, n INTEGER, r REAL, z, b)");
  // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so reading it back unchanged
  // shows it was bound as a 64-bit integer; true binds as 1 and nullptr as NULL.
  auto reply = run("INSERT INTO t (txt, n, r, z, b) VALUES (?, ?, ?, ?, ?)",
                   Json::array({"héllo", 9007199254740993LL, 2.5, nullptr, true}));
  // The reply starts with the changed-row count, one here; the second 1 matches the id of the new
  // row.
  EXPECT_EQ(reply, Json::array({1, 1}));
  run("INSERT INTO t (txt, n, r, z, b) VALUES (?, ?, ?, ?, ?)",
      Json::array({"", -1, 3.0, "x", false}));

  // "n * 2 is computed by SQLite, so doubled = 18014398509481986 shows that a computed integer
  // column also comes back without rounding."
  auto rows = select(db, "SELECT id, txt, n, r, z, b, n * 2 AS doubled FROM t ORDER BY id",
                     Json::array());
  ASSERT_TRUE(rows.has_value()) << rows.error();
  ASSERT_EQ(rows->size(), 2u);
  const Json& first = (*rows)[0];
  EXPECT_EQ(first["id"], 1);
  EXPECT_EQ(first["txt"], "héllo");
  EXPECT_TRUE(first["n"].is_number_integer());
  EXPECT_EQ(net::json_i64(first["n"]), 9007199254740993LL);  // no loss through a double
  EXPECT_TRUE(first["r"].is_number_float());
  EXPECT_DOUBLE_EQ(net::json_f64(first["r"]).value_or(0), 2.5);
  EXPECT_TRUE(first["z"].is_null());
  // A bound boolean is stored as an integer, so true reads back as 1 and false as 0, never as a
  // JSON boolean.
  EXPECT_EQ(first["b"], 1);
  EXPECT_EQ(first["doubled"], 18014398509481986LL);
  // A whole number sent for a REAL column binds as an integer and is stored as REAL.
  EXPECT_TRUE((*rows)[1]["r"].is_number_float());
  EXPECT_EQ((*rows)[1]["b"], 0);
  EXPECT_EQ((*rows)[1]["txt"], "");
  // Column order is the query's.
  std::vector<std::string> keys;
  // "Walking the object in iteration order proves that the row keeps the query's order rather than
  // sorting its keys; sorted keys would put b first."
  for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "txt", "n", "r", "z", "b", "doubled"}));
}

TEST_F(Statements, IntegralNumbersBindAsIntegers) {
  // "typeof reports how each value was bound: 7.0 is whole and becomes an integer, 1.5 is not
  // whole, 1e300 is whole but beyond the signed 64-bit range, and 18446744073709551615 (2^64 - 1)
  // also exceeds that range, so the last three fall back to real."
  auto rows = select(db, "SELECT typeof(?) a, typeof(?) b, typeof(?) c, typeof(?) d",
                     Json::array({7.0, 1.5, 1e300, 18446744073709551615ULL}));
  ASSERT_TRUE(rows.has_value()) << rows.error();
  EXPECT_EQ((*rows)[0], Json::parse(R"({"a":"integer","b":"real","c":"real","d":"real"})"));
}

TEST_F(Statements, BlobsComeBackAsByteArrays) {
  auto rows = select(db, "SELECT x'00ff10' AS bytes", Json::array());
  ASSERT_TRUE(rows.has_value());
  // "x'00ff10' is a three-byte blob; each byte becomes a number from 0 to 255 in a JSON array."
  EXPECT_EQ((*rows)[0]["bytes"], Json::array({0, 255, 16}));
}

TEST_F(Statements, RefusesWhatCannotBeBound) {
  run("CREATE TABLE t (v)");
  // "Each case pairs a query and its values with the exact error expected; positions in messages
  // count from 1, and a placeholder mismatch is reported both for too few and for too many
  // values."
  struct Case {
    const char* query;
    Json values;
    const char* error;
  } cases[] = {
      {"INSERT INTO t VALUES (?)", Json::array({Json::array({1, 2})}),
       "cannot bind the value at position 1: arrays and objects are not supported, bind their JSON text"},
      {"INSERT INTO t VALUES (?)", Json::array({Json::object({{"a", 1}})}),
       "cannot bind the value at position 1: arrays and objects are not supported, bind their JSON text"},
      {"INSERT INTO t VALUES (?)", Json::array(), "the query has 1 placeholder but 0 values were given"},
      {"INSERT INTO t VALUES (?)", Json::array({1, 2}),
       "the query has 1 placeholder but 2 values were given"},
      {"INSERT INTO nowhere VALUES (?)", Json::array({1}), "no such table: nowhere"},
      {"INSERT INTO t VALUES (1) garbage", Json::array(), "near \"garbage\": syntax error"},
  };
  for (const auto& c : cases) {
    auto result = execute(db, c.query, c.values);
    ASSERT_FALSE(result.has_value()) << c.query;
    EXPECT_EQ(result.error(), c.error) << c.query;
  }
  EXPECT_EQ(run("SELECT count(*) FROM t")[0], 0);  // nothing was written by a refused call
}

TEST_F(Statements, ExecuteRunsEveryStatementAndCountsChanges) {
  // "Placeholders are numbered across the whole script: the first INSERT takes value 1 and the
  // second takes 2 and 3, while the comment after the last semicolon is accepted as empty trailing
  // input."
  auto reply = run(
      "CREATE TABLE a (x); CREATE TABLE IF NOT EXISTS b (y);\n"
      "INSERT INTO a VALUES (?); INSERT INTO a VALUES (?), (?); -- trailing comment",
      Json::array({1, 2, 3}));
  // Three rows were inserted over two statements, so the change count is 3; the second 3 matches
  // the id of the last inserted row.
  EXPECT_EQ(reply, Json::array({3, 3}));
  // A schema statement reports no changed rows (not the last insert's count).
  EXPECT_EQ(run("CREATE TABLE IF NOT EXISTS a (x)")[0], 0);
  EXPECT_EQ(run("UPDATE a SET x = x + 1")[0], 3);
}

TEST_F(Statements, SelectTakesOneStatement) {
  // "A second statement makes the whole call fail rather than running only the first."
  auto result = select(db, "SELECT 1; SELECT 2", Json::array());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "select runs one statement at a time");
  // Whitespace after a single statement's semicolon is not counted as a second statement.
  auto trailing = select(db, "SELECT 1 AS one;  ", Json::array());
  ASSERT_TRUE(trailing.has_value());
  EXPECT_EQ(*trailing, Json::parse(R"([{"one":1}])"));
}

TEST(DatabasePath, ResolvesInsideTheFolder) {
  // "A relative name after the sqlite: prefix is joined onto the folder, and :memory: passes
  // through unchanged as SQLite's in-memory name."
  EXPECT_EQ(*database_file("sqlite:kestrava.db", "/cfg/app"), stdfs::path("/cfg/app/kestrava.db"));
  EXPECT_EQ(*database_file("sqlite::memory:", "/cfg/app"), stdfs::path(":memory:"));
  // "Refused: an absolute path, a .. that climbs out of the folder even after a descent, an empty
  // name, another scheme, and a name without the sqlite: prefix."
  for (const char* bad : {"sqlite:/etc/passwd", "sqlite:../x.db", "sqlite:a/../../x.db", "sqlite:",
                          "postgres://db", "kestrava.db"})
    EXPECT_FALSE(database_file(bad, "/cfg/app").has_value()) << bad;
}

class Facility : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test processes out of each other's folders, and remove_all
    // clears anything an earlier aborted run left behind.
    base = stdfs::temp_directory_path() / ("kst-sql-" + std::to_string(::getpid()));
    stdfs::remove_all(base);
    // "folder sits two levels below base and does not exist yet, so the first load has to create
    // the directories."
    folder = base / "config" / "com.durmelin.kestrava";
    sql = std::make_unique<SqlFacility>(folder);
  }
  void TearDown() override {
    // Resetting first ends the facility before its folder is deleted.
    sql.reset();
    stdfs::remove_all(base);
  }
  // "handle answers through the callback, possibly from a worker; the promise turns that into a
  // blocking call, and capturing done by reference holds because future.get() waits until the
  // callback has run."
  CommandResult call(const std::string& command, Json args) {
    std::promise<CommandResult> done;
    auto future = done.get_future();
    sql->handle(FacilityCall{command, std::move(args), "main", {},
                             [&done](CommandResult r) { done.set_value(std::move(r)); }});
    return future.get();
  }
  stdfs::path base, folder;
  std::unique_ptr<SqlFacility> sql;
};

TEST_F(Facility, LoadCreatesAPrivateDatabaseAndRoundTrips) {
  // "The reply to load echoes the database name, which later commands use as the key."
  auto loaded = call("load", {{"db", "sqlite:kestrava.db"}});
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(*loaded, "sqlite:kestrava.db");
  struct stat info {};
  ASSERT_EQ(::stat((folder / "kestrava.db").c_str(), &info), 0);
  // "The database file is readable and writable by its owner only, and the folder that load
  // created is owner-only as well."
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  const Json db = "sqlite:kestrava.db";
  ASSERT_TRUE(call("execute", {{"db", db}, {"query", "CREATE TABLE s (k TEXT PRIMARY KEY, v TEXT)"},
                               {"values", Json::array()}}));
  auto inserted = call("execute", {{"db", db}, {"query", "INSERT INTO s VALUES (?, ?)"},
                                   {"values", {"theme", "dark"}}});
  ASSERT_TRUE(inserted.has_value());
  EXPECT_EQ(*inserted, Json::array({1, 1}));
  auto rows = call("select", {{"db", db}, {"query", "SELECT * FROM s"}, {"values", Json::array()}});
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(*rows, Json::parse(R"([{"k":"theme","v":"dark"}])"));

  // A second load reuses the open database.
  EXPECT_EQ(*call("load", {{"db", db}}), db);
  // "close answers true; after it, the name no longer resolves, so commands on it are refused
  // until another load."
  EXPECT_EQ(*call("close", {{"db", db}}), true);
  auto after = call("select", {{"db", db}, {"query", "SELECT 1"}});
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error(), "database sqlite:kestrava.db not loaded");
}

TEST_F(Facility, StatementsRunInArrivalOrder) {
  const Json db = "sqlite:order.db";
  std::vector<std::future<CommandResult>> replies;
  auto post = [&](const std::string& command, Json args) {
    // "Each promise is shared with its callback because post returns before the reply arrives, so
    // a promise on post's stack would be gone by then."
    auto done = std::make_shared<std::promise<CommandResult>>();
    replies.push_back(done->get_future());
    sql->handle(FacilityCall{command, std::move(args), "main", {},
                             [done](CommandResult r) { done->set_value(std::move(r)); }});
  };
  // Nothing waits between the calls: the worker must keep their order.
  post("load", {{"db", db}});
  post("execute", {{"db", db}, {"query", "CREATE TABLE o (n INTEGER)"}});
  // Fifty inserts are queued back to back, so any reordering would show in the concatenation
  // below.
  for (int i = 0; i < 50; ++i)
    post("execute", {{"db", db}, {"query", "INSERT INTO o VALUES (?)"}, {"values", {i}}});
  // "group_concat over rows ordered by rowid gives insertion order, e.g. \"0,1,2,...,49\" when
  // every insert ran in turn."
  post("select", {{"db", db}, {"query", "SELECT group_concat(n) AS all_n FROM (SELECT n FROM o ORDER BY rowid)"}});
  for (std::size_t i = 0; i + 1 < replies.size(); ++i) ASSERT_TRUE(replies[i].get().has_value());
  std::string expected;
  for (int i = 0; i < 50; ++i) expected += (i ? "," : "") + std::to_string(i);
  EXPECT_EQ((*replies.back().get())[0]["all_n"], expected);
}

TEST_F(Facility, ErrorsCarrySqliteTextAndRefusals) {
  auto not_loaded = call("execute", {{"db", "sqlite:never.db"}, {"query", "SELECT 1"}});
  EXPECT_EQ(not_loaded.error(), "database sqlite:never.db not loaded");
  auto missing = call("execute", {{"query", "SELECT 1"}});
  // "Missing and mistyped arguments are refused with messages that name the command, here
  // plugin:sql|execute and plugin:sql|load."
  EXPECT_EQ(missing.error(), "command plugin:sql|execute missing required key db");
  auto bad_values = call("load", {{"db", 5}});
  EXPECT_EQ(bad_values.error(),
            "invalid args `db` for command `plugin:sql|load`: invalid type: integer `5`, expected a string");
  ASSERT_TRUE(call("load", {{"db", "sqlite:e.db"}}));
  auto sqlite_error = call("select", {{"db", "sqlite:e.db"}, {"query", "SELECT * FROM nope"}});
  // "SQLite's own error text passes through unchanged."
  EXPECT_EQ(sqlite_error.error(), "no such table: nope");
  // "Seen from folder, ../../escape.db would land at base/escape.db; the check confirms that load
  // refused it and created no file there."
  auto escape = call("load", {{"db", "sqlite:../../escape.db"}});
  ASSERT_FALSE(escape.has_value());
  EXPECT_FALSE(stdfs::exists(base / "escape.db"));
}

TEST_F(Facility, ExistingFilesBecomePrivate) {
  // "The folder and file are created ahead of time with wider modes, 0755 and 0644, to show that
  // load narrows existing permissions and does not only set them on creation."
  stdfs::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  { std::ofstream(folder / "old.db"); }
  ::chmod((folder / "old.db").c_str(), 0644);
  ASSERT_TRUE(call("load", {{"db", "sqlite:old.db"}}));
  struct stat info {};
  ::stat((folder / "old.db").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ::stat(folder.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace kestrava::shell::sql
