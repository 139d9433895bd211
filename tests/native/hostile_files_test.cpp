// Odd files at the paths the core opens for itself: a FIFO (whose open would wait for a writer
// without end), a link to a device, a link where the application keeps its own file, a folder.
// Each row names the site, the thing put at its path, the clear text it must answer, and what it
// may cost: every answer comes at once, so a call still pending after two minutes is hanging, and
// nothing is read from a device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/fake_support.h"
#include "fakes/log_capture.h"
#include "fakes/peak_memory.h"
#include "shell/facilities/log/size_capped_file_sink.h"
#include "shell/facilities/single_instance/single_instance.h"
#include "shell/facilities/sql/sql_facility.h"
#include "shell/facilities/updater/install.h"
#include "shell/facilities/updater/minisign.h"
#include "shell/facilities/updater/update_client.h"
#include "shell/facilities/window_state/window_state.h"

namespace kestrava {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kHangAfter = 120s;
constexpr long kPeakKb = 16 * 1024;

// What is put at the site's path.
struct Kind {
  std::string what;
  std::function<void(const stdfs::path&, const fakes::TempDir&)> make;
};

const Kind kFifo{"a FIFO", [](const stdfs::path& at, const fakes::TempDir&) {
                   ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
                 }};
const Kind kDeviceLink{"a link to /dev/zero", [](const stdfs::path& at, const fakes::TempDir&) {
                         stdfs::create_symlink("/dev/zero", at);
                       }};
const Kind kFifoLink{"a link to a FIFO", [](const stdfs::path& at, const fakes::TempDir& dir) {
                       const auto fifo = dir.file("elsewhere.fifo");
                       if (!stdfs::exists(stdfs::symlink_status(fifo))) {
                         ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                       }
                       stdfs::create_symlink(fifo, at);
                     }};
const Kind kFileLink{"a link to a regular file", [](const stdfs::path& at, const fakes::TempDir& dir) {
                       stdfs::create_symlink(dir.write("elsewhere.txt", "{}"), at);
                     }};

struct SiteCase {
  std::string site;
  const Kind* kind;
  std::string name;  // the file's name in a fresh folder
  // Runs the site on `path` and answers its text.
  std::function<std::string(const stdfs::path& path, const fakes::TempDir& dir)> run;
  // The text expected for `path`.
  std::function<std::string(const std::string& path)> expected;
};

std::string not_regular(const std::string& path) { return path + " is not a regular file"; }

std::string log_sink(const stdfs::path& path, const fakes::TempDir&) {
  logging::SizeCappedFileSink sink(path);
  sink.write_record("one record\n");
  return sink.open_problem().value_or("written") + " / size " + std::to_string(sink.file_size());
}

std::string window_state_load(const stdfs::path& path, const fakes::TempDir&) {
  fakes::LogCapture log;
  const auto states = window_state::load(path);
  const std::string text = log.text();
  const auto at = text.find("window state not read: ");
  return at == std::string::npos ? "read " + std::to_string(states.size())
                                 : text.substr(at, text.find('\n', at) - at);
}

std::string lock_claim(const stdfs::path& path, const fakes::TempDir& dir) {
  fakes::LogCapture log;
  single_instance::SingleInstance instance({path, dir.file("app.sock")});
  const auto claim = instance.claim({{"kestrava"}, "/"}, nullptr);
  const std::string text = log.text();
  const auto at = text.find("single instance: ");
  return (claim == single_instance::SingleInstance::Claim::unavailable ? "unavailable: " : "claimed: ") +
         (at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at));
}

// The database "sqlite:kestrava.db" in the folder of `path`, with `path` one of its files.
std::string database_load(const stdfs::path& path, const fakes::TempDir&) {
  shell::sql::SqlFacility sql(path.parent_path());
  std::promise<CommandResult> done;
  auto answer = done.get_future();
  sql.handle({"load", Json{{"db", "sqlite:kestrava.db"}}, "main", {},
              [&](CommandResult r) { done.set_value(std::move(r)); }});
  if (answer.wait_for(kHangAfter) != std::future_status::ready) {
    std::_Exit(3);  // the facility's worker is stuck in SQLite's open: nothing can end it
  }
  auto result = answer.get();
  return result ? "loaded" : result.error();
}

std::string update_download(const stdfs::path& path, const fakes::TempDir&) {
  std::atomic<bool> cancel{false};
  auto done = shell::updater::download("http://127.0.0.1:9/kestrava", path, [](const auto&) {}, cancel);
  return done ? "downloaded" : done.error();
}

std::string update_install(const stdfs::path& path, const fakes::TempDir& dir) {
  const auto target = dir.write("installed-kestrava", "old build");
  auto done = shell::updater::install_executable(path, target, {}, {});
  return done ? "installed" : done.error();
}

std::string signature_check(const stdfs::path& path, const fakes::TempDir&) {
  shell::updater::Signature prehashed;
  prehashed.prehashed = true;
  auto done = shell::updater::verify_file({}, prehashed, path);
  return done ? "verified" : done.error();
}

TEST(HostileFiles, TheCoresOwnFilesRefuseOddFilesAtOnce) {
  const auto with_size = [](std::string text) {
    return [text = std::move(text)](const std::string& path) { return not_regular(path) + text; };
  };
  const auto state_note = [](const std::string& path) {
    return "window state not read: " + not_regular(path) + "; the windows start with their default geometry";
  };
  const auto lock_note = [](const std::string& path) {
    return "unavailable: single instance: the lock " + path + " is not used: " + not_regular(path);
  };
  const auto database_note = [](const std::string& suffix) {
    return [suffix](const std::string& path) {
      const std::string file = path.substr(0, path.size() - suffix.size()) + suffix;
      return "cannot open the database file " + file + ": " + not_regular(file);
    };
  };
  const auto download_note = [](const std::string& path) {
    return "Download failed: cannot create " + path + ": " + not_regular(path);
  };
  const auto install_note = [](const std::string& path) {
    return "Install failed: cannot read the download: " + not_regular(path);
  };
  const auto signature_note = [](const std::string& path) {
    return "signature verification failed: cannot read " + path;
  };
  std::vector<SiteCase> cases;
  for (const Kind* kind : {&kFifo, &kDeviceLink, &kFifoLink, &kFileLink}) {
    cases.push_back({"the log file", kind, "Kestrava.log", log_sink, with_size(" / size 0")});
    cases.push_back({"the window-state file", kind, ".window-state.json", window_state_load, state_note});
    cases.push_back({"the single-instance lock", kind, "app.lock", lock_claim, lock_note});
    // A link at the database's own name was refused before as it is now, with the system's text.
    if (kind == &kFifo)
      cases.push_back({"the database", kind, "kestrava.db", database_load, database_note("")});
    else
      cases.push_back({"the database", kind, "kestrava.db", database_load, [](const std::string& path) {
                         return "cannot open the database file " + path + ": Too many levels of symbolic links";
                       }});
    cases.push_back({"the database's write-ahead log", kind, "kestrava.db-wal", database_load, database_note("-wal")});
    cases.push_back({"the database's shared memory", kind, "kestrava.db-shm", database_load, database_note("-shm")});
    cases.push_back({"the update download", kind, "kestrava-update", update_download, download_note});
    cases.push_back({"the downloaded update being installed", kind, "kestrava-update", update_install, install_note});
  }
  // The signature check reads what the install staged itself; it follows a link as any reader.
  for (const Kind* kind : {&kFifo, &kDeviceLink, &kFifoLink})
    cases.push_back({"the update's signature check", kind, "staged", signature_check, signature_note});

  for (const auto& c : cases) {
    const std::string what = c.site + " as " + c.kind->what;
    SCOPED_TRACE(what);
    fakes::TempDir dir;
    const auto folder = dir.file("site");
    stdfs::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    const auto path = folder / c.name;
    c.kind->make(path, dir);
    ASSERT_TRUE(fakes::reset_peak_memory()) << "the peak resident size cannot be reset here";
    const long before_kb = fakes::status_kb("VmRSS");
    const auto started = Clock::now();
    auto running = std::async(std::launch::async, [&] { return c.run(path, dir); });
    if (running.wait_for(kHangAfter) != std::future_status::ready) {
      ADD_FAILURE() << what << ": no answer within " << kHangAfter.count() << " s";
      std::_Exit(3);  // a thread held in open() cannot be joined
    }
    const std::string text = running.get();
    const auto took = Clock::now() - started;
    EXPECT_EQ(text, c.expected(path.string())) << what;
    EXPECT_LT(took, kHangAfter) << what;
    EXPECT_LT(fakes::status_kb("VmHWM") - before_kb, kPeakKb) << what;
    // The thing at the path is left as it was.
    EXPECT_TRUE(stdfs::is_symlink(stdfs::symlink_status(path)) || stdfs::is_fifo(stdfs::symlink_status(path)))
        << what;
  }
}

// The endpoints file is read before the window opens, by the app and by kestrava-invoke alike.
TEST(HostileFiles, AnOddEndpointsFileEndsTheStartAtOnceWithItsReason) {
  for (const Kind* kind : {&kFifo, &kDeviceLink, &kFifoLink}) {
    SCOPED_TRACE(kind->what);
    fakes::TempDir dir;
    const auto path = dir.file("endpoints.json");
    kind->make(path, dir);
    const auto output = dir.file("invoke-output.txt");
    const auto started = Clock::now();
    // `timeout` ends a start that hangs, so the row fails instead of holding the suite.
    const std::string command = "printf 'check_connection_status {}\\n' | KESTRAVA_ENDPOINTS='" + path.string() +
                                "' timeout 120 '" + std::string(KST_BINARY_DIR) + "/kestrava-invoke' > '" +
                                output.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    const auto took = Clock::now() - started;
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "status " << status;
    EXPECT_EQ(text.str(), "cannot read KESTRAVA_ENDPOINTS file " + path.string() + ": " +
                              not_regular(path.string()) + "\n");
    EXPECT_LT(took, kHangAfter);
  }
}

// The page's statements run in the application's own database; one that names a file (ATTACH,
// VACUUM INTO) would have SQLite open or create any path, a FIFO included, outside the folder
// and past the checks made for the database's own files. Each is refused before anything is
// opened; the nameless temporary database a plain VACUUM uses still works.
TEST(HostileFiles, ThePagesStatementsOpenNoFileByName) {
  fakes::TempDir dir;
  const auto folder = dir.file("app");
  stdfs::create_directories(folder);
  const auto outside = dir.file("outside.db");
  const auto fifo = dir.file("waiting.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto elsewhere = dir.file("elsewhere");
  stdfs::create_directories(elsewhere);
  shell::sql::SqlFacility sql(folder);
  auto call = [&](const std::string& command, Json args) {
    std::promise<CommandResult> done;
    auto answer = done.get_future();
    args["db"] = "sqlite:kestrava.db";
    sql.handle({command, std::move(args), "main", {}, [&](CommandResult r) { done.set_value(std::move(r)); }});
    if (answer.wait_for(kHangAfter) != std::future_status::ready) {
      ADD_FAILURE() << command << ": no answer within " << kHangAfter.count() << " s";
      std::_Exit(3);  // the facility's worker is stuck in SQLite's open: nothing can end it
    }
    return answer.get();
  };
  ASSERT_TRUE(call("load", Json::object()));
  ASSERT_TRUE(call("execute", {{"query", "CREATE TABLE t (n INTEGER)"}, {"values", Json::array()}}));
  const auto quoted = [](const stdfs::path& p) { return "'" + p.string() + "'"; };
  struct Row {
    std::string query;
    Json values;
    std::string expected;
  };
  const std::vector<Row> rows{
      {"ATTACH " + quoted(outside) + " AS other", Json::array(), "not authorized"},
      {"ATTACH DATABASE " + quoted(fifo) + " AS other", Json::array(), "not authorized"},
      {"ATTACH ? AS other", Json::array({outside.string()}), "not authorized"},
      {"ATTACH " + quoted("file:" + outside.string()) + " AS other", Json::array(), "not authorized"},
      {"ATTACH ':memory:' AS other", Json::array(), "not authorized"},
      {"VACUUM INTO " + quoted(outside), Json::array(), "authorization denied"},
      {"VACUUM INTO " + quoted(fifo), Json::array(), "authorization denied"},
      // A folder for SQLite's temporary files, which it would create there for every database.
      {"PRAGMA temp_store_directory = " + quoted(elsewhere), Json::array(), "not authorized"},
      {"pragma main.TEMP_STORE_DIRECTORY(" + quoted(elsewhere) + ")", Json::array(), "not authorized"},
      {"PRAGMA temp_store_directory = " + quoted(fifo), Json::array(), "not authorized"},
      {"PRAGMA data_store_directory = " + quoted(elsewhere), Json::array(), "not authorized"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.query);
    ASSERT_TRUE(fakes::reset_peak_memory()) << "the peak resident size cannot be reset here";
    const long before_kb = fakes::status_kb("VmRSS");
    const auto started = Clock::now();
    auto result = call("execute", {{"query", row.query}, {"values", row.values}});
    const auto took = Clock::now() - started;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), row.expected);
    EXPECT_LT(took, kHangAfter);
    EXPECT_LT(fakes::status_kb("VmHWM") - before_kb, kPeakKb);
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(outside)));
    EXPECT_TRUE(stdfs::is_fifo(stdfs::symlink_status(fifo)));
  }
  // Valid statements behave as before; the temporary files' folder is still the system's.
  EXPECT_TRUE(call("execute", {{"query", "VACUUM"}, {"values", Json::array()}}));
  auto temp_folder = call("select", {{"query", "PRAGMA temp_store_directory"}, {"values", Json::array()}});
  ASSERT_TRUE(temp_folder) << temp_folder.error();
  EXPECT_EQ(*temp_folder, Json::array());
  EXPECT_TRUE(call("execute", {{"query", "PRAGMA temp_store_directory = ''"}, {"values", Json::array()}}));
  auto counted = call("select", {{"query", "SELECT count(*) AS n FROM t"}, {"values", Json::array()}});
  ASSERT_TRUE(counted) << counted.error();
  EXPECT_EQ(*counted, Json::parse(R"([{"n":0}])"));
}

TEST(HostileFiles, ThePagesStatementsReachNoNativePointerAndNoProcessWideSetting) {
  // SQLite's fts3_tokenizer() answers the address of a tokenizer, and with a second argument
  // registers any address as one: code the next full-text table would run. The heap limits hold
  // for every database of the process (a hard limit cannot be raised again), and a lock wait of
  // weeks would hold the worker.
  fakes::TempDir dir;
  shell::sql::SqlFacility sql(dir.file("app"));
  auto call = [&](const std::string& command, Json args) {
    std::promise<CommandResult> done;
    auto answer = done.get_future();
    args["db"] = "sqlite:kestrava.db";
    sql.handle({command, std::move(args), "main", {}, [&](CommandResult r) { done.set_value(std::move(r)); }});
    EXPECT_EQ(answer.wait_for(kHangAfter), std::future_status::ready) << command;
    return answer.get();
  };
  ASSERT_TRUE(call("load", Json::object()));
  const std::vector<std::pair<std::string, std::string>> rows{
      {"SELECT fts3_tokenizer('simple')", "fts3_tokenizer"},
      {"select FTS3_TOKENIZER('porter') AS p", "FTS3_TOKENIZER"},
      {"SELECT fts3_tokenizer('mine', x'4141414141414141')", "fts3_tokenizer"}};
  for (const auto& [query, name] : rows) {
    auto result = call("select", {{"query", query}, {"values", Json::array()}});
    ASSERT_FALSE(result) << query;
    EXPECT_EQ(result.error(), "not authorized to use function: " + name) << query;
  }
  const sqlite3_int64 hard_before = sqlite3_hard_heap_limit64(-1);
  const sqlite3_int64 soft_before = sqlite3_soft_heap_limit64(-1);
  for (const std::string query : {"PRAGMA hard_heap_limit = 1", "pragma main.HARD_HEAP_LIMIT(200000)",
                                  "PRAGMA soft_heap_limit = 5", "pragma main.SOFT_HEAP_LIMIT(1)",
                                  "PRAGMA busy_timeout = 2147483647", "PRAGMA main.busy_timeout(0)"}) {
    auto result = call("execute", {{"query", query}, {"values", Json::array()}});
    ASSERT_FALSE(result) << query;
    EXPECT_EQ(result.error(), "not authorized") << query;
    EXPECT_EQ(sqlite3_hard_heap_limit64(-1), hard_before) << query;
    EXPECT_EQ(sqlite3_soft_heap_limit64(-1), soft_before) << query;
  }
  // Read, they answer as before: the lock wait is still the one set when the database opened.
  auto waits = call("select", {{"query", "PRAGMA busy_timeout"}, {"values", Json::array()}});
  ASSERT_TRUE(waits) << waits.error();
  EXPECT_EQ(*waits, Json::parse(R"([{"timeout":5000}])"));
  EXPECT_TRUE(call("select", {{"query", "PRAGMA hard_heap_limit"}, {"values", Json::array()}}));
  // Full-text tables with SQLite's own tokenizers work as before.
  ASSERT_TRUE(call("execute", {{"query", "CREATE VIRTUAL TABLE notes USING fts4(body, tokenize=porter)"},
                               {"values", Json::array()}}));
  ASSERT_TRUE(call("execute", {{"query", "INSERT INTO notes VALUES ('running apps')"}, {"values", Json::array()}}));
  auto found = call("select", {{"query", "SELECT body FROM notes WHERE notes MATCH 'run'"}, {"values", Json::array()}});
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(*found, Json::parse(R"([{"body":"running apps"}])"));
}

// An instance that has stopped (suspended, or stuck) keeps the lock and its socket but takes no
// connection and reads nothing. A later launch waits for it as long as for its answer and then
// ends without running beside it: once the stopped instance's queue is full (earlier launches
// left their connections there), and when its hand-over is larger than the socket takes unread.
// Each wait is ten seconds, and the larger hand-over waits twice (once with part of it taken):
// twenty seconds at most, so four minutes without an answer is a hang.
TEST(HostileFiles, AStoppedInstanceAtTheSocketHoldsNoLaunch) {
  constexpr auto kLaunchHangsAfter = 240s;
  struct Row {
    std::string what;
    bool queue_full;
    std::size_t argument_bytes;
  };
  const std::vector<Row> rows{
      {"its queue full", true, 10},
      {"a hand-over larger than the socket takes unread", false, 900 * 1024},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fakes::TempDir dir;
    const single_instance::Names names{dir.file("app.lock"), dir.file("app.sock")};
    const int held = ::open(names.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(names.socket.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, names.socket.c_str());
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    // The stopped instance: a socket that listens and never accepts.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, at, sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    const int earlier = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (row.queue_full) {
      ASSERT_EQ(::connect(earlier, at, sizeof address), 0);
    }

    single_instance::SingleInstance later(names);
    const single_instance::Handover mine{{"kestrava", std::string(row.argument_bytes, 'a')}, "/"};
    const auto started = Clock::now();
    auto running = std::async(std::launch::async, [&] { return later.claim(mine, nullptr); });
    if (running.wait_for(kLaunchHangsAfter) != std::future_status::ready) {
      ADD_FAILURE() << row.what << ": no answer within " << kLaunchHangsAfter.count() << " s";
      std::_Exit(3);  // a thread held in connect() or send() cannot be joined
    }
    EXPECT_EQ(running.get(), single_instance::SingleInstance::Claim::not_taken);
    EXPECT_LT(Clock::now() - started, kLaunchHangsAfter);
    ::close(earlier);
    ::close(listener);
    ::close(held);
  }
}

}  // namespace
}  // namespace kestrava
