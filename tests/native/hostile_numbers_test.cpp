// Hostile numbers and throwing handlers: a number where a text is due (5e-324 once ended the
// application from the file-system facility's worker, and own commands answered "Command
// check_app_exists failed: stod"), a window point far beyond any pixel, and a handler that throws
// on each kind of worker the core runs calls on. Each row names its input, the clear text it must
// get, and the time and peak memory it may cost; after each, the same core must still answer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/cost.h"
#include "fakes/fake_support.h"
#include "fakes/invoke_runner.h"
#include "fakes/peak_memory.h"
#include "main/app_state.h"
#include "main/dispatch.h"
#include "main/task_runtime.h"
#include "net/json_reader.h"
#include "shell/facilities/facility_set.h"
#include "shell/facilities/fs/fs_facility.h"
#include "shell/facilities/window/window_facility.h"
#include "shell/facility_registry.h"
#include "shell/facility_slots.h"
#include "shell/host.h"
#include "shell/ipc.h"
#include "shell/serial_worker.h"

namespace kestrava {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The same text goes into every message built below and into parse_ipc_message as the expected
// key, so each message passes the key check and reaches its reader.
constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";
constexpr long kMiB = 1024;  // in kB, as /proc/self/status counts
// Every answer below comes within milliseconds on a quiet machine; these bounds only tell an
// answer from a hang or a crash, however busy the machine is.
constexpr auto kAnswerWithin = 120s;
// Bound on the whole row (the bad call plus the good call after it), checked by
// fakes::expect_cost_within; kAnswerWithin is larger, so a single hang is reported as a missing
// answer rather than cut short by this bound.
constexpr auto kRowWithin = 20s;
// 64 * 1024 kB = 65536 kB, that is 64 MiB of peak memory allowed for one row.
constexpr long kRowPeakKb = 64 * kMiB;

template <typename Work>
void expect_within(const std::string& what, Work&& work) {
  // Forwards the row's work unchanged; `what` labels the row in any failure about its time or
  // memory cost.
  fakes::expect_cost_within(what, kRowWithin, kRowPeakKb, std::forward<Work>(work));
}

// The fixed timeout text is a real return value that rows compare against, so a hang fails one
// expectation and the loop moves to the next row instead of blocking the test.
std::string answer_of(std::future<CommandResult>& answer) {
  if (answer.wait_for(kAnswerWithin) != std::future_status::ready) return "no answer within the time limit";
  // Reached only when the future is ready, so get() does not block; reply_text renders the result
  // as the bridge would hand it to the page.
  return shell::reply_text(answer.get());
}

// The page's side of IPC for own commands: a message text as the bridge posts it, read by the
// core's message reader and run by the real dispatcher on the task runtime.
class Core {
 public:
  // `cmd` goes through Json(...).dump() so it is quoted and escaped, but `args_json` is spliced in
  // raw, so a row can carry a number spelled exactly as the page sent it, such as 5e-324, which a
  // Json value could reformat.
  std::string post(const std::string& cmd, const std::string& args_json) {
    auto message = shell::parse_ipc_message(
        R"({"key":")" + std::string(kKey) + R"(","cmd":)" + Json(cmd).dump() + R"(,"args":)" + args_json + "}", kKey);
    // A message the reader refuses gets the bridge's refusal text, not a wait.
    if (!message) return std::string(shell::kIpcRefused);
    // The promise is shared with the reply callback, so it stays alive even if answer_of gives up
    // waiting and this frame returns first.
    auto done = std::make_shared<std::promise<CommandResult>>();
    auto answer = done->get_future();
    // A false result means no handler took the command; its reply is never called, so the
    // not-found text is returned instead of waiting out the timeout.
    if (!invoke_handler(message->cmd, std::move(message->args),
                        [done](CommandResult result) { done->set_value(std::move(result)); },
                        CommandContext{state_, endpoints_}, runtime_))
      return command_not_found(message->cmd);
    return answer_of(answer);
  }
  // Exposed so the exception test spawns its tasks on the same runtime the dispatcher runs
  // commands on.
  TaskRuntime& runtime() { return runtime_; }

 private:
  AppState state_;
  Endpoints endpoints_;
  // Declared last, so it is destroyed first, before the state and endpoints that each post passes
  // to its command through CommandContext.
  TaskRuntime runtime_;
};

// Renders a failure through reply_text, the same path real answers take, so expected texts match
// byte for byte.
std::string error_text(std::string_view text) { return shell::reply_text(fail(std::string(text))); }

// For example key "path", command "plugin:fs|exists", number "5e-324" gives "invalid args `path`
// for command `plugin:fs|exists`: invalid type: floating point `5e-324`, expected a string";
// integer arguments pass "u32" or "u64" as `expected`.
std::string refused_type(std::string_view key, std::string_view command, std::string_view number,
                         std::string_view expected = "a string") {
  return error_text("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                    "`: invalid type: floating point `" + std::string(number) + "`, expected " +
                    std::string(expected));
}

// A well-formed command on a fresh Core gives this failure; the rows treat it as proof that a good
// call still reached its handler after a bad one.
const std::string kNoKey = error_text("Service account path not set");
// The valid update_track fields without braces, so a row can append its own userFraction.
const std::string kTrackArgs = R"("packageName":"com.example.app","editId":"1","track":"beta","versionCode":"7")";

// One own-command row: the call as posted and the exact text it must answer with.
struct NumberCase {
  std::string what;
  std::string cmd;
  std::string args;    // as the page's message carries them
  std::string answer;  // as the bridge hands it to the page
};

// Floats the argument reader quotes: the subnormals and the largest double threw in the old
// round trip; the ordinary ones keep the text they always had.
std::vector<NumberCase> own_command_cases() {
  // The expected number text is the reader's spelling, not the input's: 1.7976931348623157e308
  // comes back with "e+308", 100000.0 as "1e+05", while 42.0 keeps its point. 5e-324 lies above 0
  // and below 1, so as userFraction it is accepted and update_track goes on to fail on the missing
  // key.
  return {
      {"the smallest subnormal as a package name", "check_app_exists", R"({"packageName":5e-324})",
       refused_type("packageName", "check_app_exists", "5e-324")},
      {"a negative subnormal as a path", "set_service_account_path", R"({"path":-5e-324})",
       refused_type("path", "set_service_account_path", "-5e-324")},
      {"a subnormal of several digits", "check_app_exists", R"({"packageName":1.2345e-310})",
       refused_type("packageName", "check_app_exists", "1.2345e-310")},
      {"the largest double", "get_listing", R"({"packageName":1.7976931348623157e308})",
       refused_type("packageName", "get_listing", "1.7976931348623157e+308")},
      {"an ordinary float keeps its text", "check_app_exists", R"({"packageName":0.5})",
       refused_type("packageName", "check_app_exists", "0.5")},
      {"a whole float keeps its point", "check_app_exists", R"({"packageName":42.0})",
       refused_type("packageName", "check_app_exists", "42.0")},
      {"a large float keeps its exponent", "check_app_exists", R"({"packageName":100000.0})",
       refused_type("packageName", "check_app_exists", "1e+05")},
      {"userFraction -5e-324 is no fraction", "update_track", "{" + kTrackArgs + R"(,"userFraction":-5e-324})",
       error_text("invalid args `userFraction` for command `update_track`: invalid value: floating point "
                  "`-5e-324`, expected a fraction above 0 and below 1")},
      {"userFraction 5e-324 is one, and the command runs", "update_track", "{" + kTrackArgs + R"(,"userFraction":5e-324})",
       kNoKey},
      {"a subnormal maxResults", "fetch_reviews", R"({"packageName":"com.example.app","maxResults":5e-324})",
       refused_type("maxResults", "fetch_reviews", "5e-324", "u32")},
  };
}

// One Core serves every row, so a bad call that left the dispatcher or runtime broken shows up as
// a wrong answer to the good call that follows it.
TEST(HostileNumbers, AFloatWhereATextIsDueIsRefusedAndTheCoreAnswersOn) {
  Core core;
  for (const auto& c : own_command_cases()) {
    expect_within(c.what, [&] {
      EXPECT_EQ(core.post(c.cmd, c.args), c.answer) << c.what;
      EXPECT_EQ(core.post("check_app_exists", R"({"packageName":"com.example.app"})"), kNoKey)
          << "after " << c.what;
    });
  }
}

// Runs the same rows through the kestrava-invoke program, one input line per call, then a final
// good call to show the process is still running after all of them.
TEST(HostileNumbers, KestravaInvokeRefusesTheSameFloatsAndAnswersOn) {
  fakes::TempDir dir;
  std::vector<std::string> lines;
  // Each line is the command name, a space, then the arguments exactly as written in the row.
  for (const auto& c : own_command_cases()) lines.push_back(c.cmd + " " + c.args);
  lines.push_back(R"(check_app_exists {"packageName":"com.example.app"})");
  std::vector<Json> answers;
  expect_within("kestrava-invoke", [&] { answers = fakes::run_invoke(dir, Json::object(), lines); });
  const auto cases = own_command_cases();
  // The program gives one answer per line, so fewer answers than lines means it stopped before
  // reading them all.
  ASSERT_EQ(answers.size(), cases.size() + 1) << "the program ended early";
  // Each answer object holds either "ok" or "error"; rebuilding a CommandResult and rendering it
  // with reply_text lets it be compared against the same texts as the in-process test.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(shell::reply_text(answers[i].contains("ok") ? CommandResult(answers[i]["ok"])
                                                          : fail(answers[i]["error"].get<std::string>())),
              cases[i].answer)
        << cases[i].what;
  // Compared as parsed JSON rather than as text.
  EXPECT_EQ(answers.back(), Json::parse(kNoKey));
}

// Delivers events at once, as the GTK host writes them into the page.
struct QuietHost : shell::Host {
  // Left default; the test sets only the data directories below.
  Endpoints endpoints_value;
  DataDirs dirs_value;
  void post(std::function<void()> task) override { task(); }
  void post_after(std::chrono::milliseconds, std::function<void()> task) override { task(); }
  shell::Window* window(std::string_view) override { return nullptr; }
  void emit(std::string_view, Json) override {}
  void exit(int) override {}
  void restart() override {}
  const Endpoints& endpoints() const override { return endpoints_value; }
  const DataDirs& dirs() const override { return dirs_value; }
};

// A facility call as the page posts it, through the message reader and the registry.
std::string route(const shell::FacilityRegistry& registry, const std::string& cmd, const std::string& args_json) {
  auto message = shell::parse_ipc_message(
      R"({"key":")" + std::string(kKey) + R"(","cmd":)" + Json(cmd).dump() + R"(,"args":)" + args_json + "}", kKey);
  if (!message) return std::string(shell::kIpcRefused);
  auto done = std::make_shared<std::promise<CommandResult>>();
  auto answer = done->get_future();
  registry.route(message->cmd, std::move(message->args), "main",
                 [done](CommandResult result) { done->set_value(std::move(result)); });
  return answer_of(answer);
}

struct FacilityNumberCase {
  std::string cmd;
  std::string args;
  std::string answer;
  std::string then_args;    // a good call to the same command afterwards
  // Rows whose good call depends on the machine, such as "/", leave this empty.
  std::string then_answer;  // empty: any answer but the refusal
};

TEST(HostileNumbers, FacilityCommandsRefuseASubnormalAndAnswerOn) {
  fakes::TempDir dir;
  QuietHost host;
  // The host reports the temporary directory as both its roaming and local data directory.
  host.dirs_value.roaming = dir.path();
  host.dirs_value.local = dir.path();
  shell::FacilityRegistry registry;
  registry.add(shell::make_sql_facility(host));
  registry.add(shell::make_fs_facility(host));
  shell::register_window_defaults(registry, host);
  // event|emit refuses a float only as the event name; as the payload 5e-324 is accepted and the
  // call answers null. The sql and resources rows expect the facility's own errors on the good
  // call, showing it was parsed and handled.
  const std::vector<FacilityNumberCase> cases{
      {"plugin:fs|exists", R"({"path":5e-324})", refused_type("path", "plugin:fs|exists", "5e-324"),
       R"({"path":"/"})", ""},
      {"plugin:fs|read_text_file", R"({"path":-5e-324})", refused_type("path", "plugin:fs|read_text_file", "-5e-324"),
       R"({"path":"/"})", ""},
      {"plugin:path|normalize", R"({"path":5e-324})", refused_type("path", "plugin:path|normalize", "5e-324"),
       R"({"path":"/a/./b"})", R"({"ok":"/a/b"})"},
      {"plugin:event|emit", R"({"event":5e-324})", refused_type("event", "plugin:event|emit", "5e-324"),
       R"({"event":"e","payload":5e-324})", R"({"ok":null})"},
      {"plugin:sql|load", R"({"db":5e-324})", refused_type("db", "plugin:sql|load", "5e-324"),
       R"({"db":"sqlite::memory:"})", ""},
      {"plugin:sql|execute", R"({"db":1.7976931348623157e308,"query":"SELECT 1"})",
       refused_type("db", "plugin:sql|execute", "1.7976931348623157e+308"), R"({"db":"sqlite:none.db","query":"SELECT 1"})",
       R"({"error":"database sqlite:none.db not loaded"})"},
      {"plugin:resources|close", R"({"rid":5e-324})", refused_type("rid", "plugin:resources|close", "5e-324", "u64"),
       R"({"rid":4000000000})", R"({"error":"no resource with id 4000000000"})"},
  };
  for (const auto& c : cases) {
    // Each row sends the bad call, then a good call to the same command, all under one time and
    // memory bound.
    expect_within(c.cmd, [&] {
      EXPECT_EQ(route(registry, c.cmd, c.args), c.answer) << c.cmd;
      const std::string then = route(registry, c.cmd, c.then_args);
      // With no exact answer to expect, the good call must at least differ from the refusal and
      // must not time out.
      if (c.then_answer.empty()) {
        EXPECT_NE(then, c.answer) << "after " << c.cmd;
        EXPECT_NE(then, "no answer within the time limit") << "after " << c.cmd;
      } else {
        EXPECT_EQ(then, c.then_answer) << "after " << c.cmd;
      }
    });
  }
  // Called while the host and the temporary directory still exist; locals are destroyed in reverse
  // order, after this line.
  registry.exit();
}

// ---- a window point beyond any pixel ----------------------------------------------------------

struct PointWindows : shell::WindowHost {
  // Mutable because monitor_at is a const override that still has to record.
  mutable std::vector<std::pair<int, int>> asked;
  std::vector<std::string> labels() const override { return {"main"}; }
  std::optional<shell::WindowInfo> window(std::string_view) const override { return shell::WindowInfo{}; }
  std::vector<shell::MonitorInfo> monitors() const override { return {}; }
  std::optional<shell::MonitorInfo> primary_monitor() const override { return std::nullopt; }
  std::optional<shell::MonitorInfo> monitor_of(std::string_view) const override { return std::nullopt; }
  std::optional<shell::MonitorInfo> monitor_at(int x, int y) const override {
    asked.emplace_back(x, y);
    return std::nullopt;
  }
  std::pair<int, int> cursor_position() const override { return {0, 0}; }
  bool toggle_maximize(std::string_view) override { return true; }
  bool toggle_devtools(std::string_view) override { return false; }
};

struct PointCase {
  std::string args;
  std::string answer;
  std::optional<std::pair<int, int>> asked;  // the point the host is asked about
};

// A refused point must never reach the host; an accepted one must reach it exactly once.
TEST(HostileNumbers, AWindowPointBeyondAnyPixelIsRefused) {
  auto windows = std::make_shared<PointWindows>();
  shell::FacilityRegistry registry;
  registry.add(std::make_unique<shell::window::WindowFacility>(windows));
  const std::string cmd = "plugin:window|monitor_from_point";
  // `value` carries the kind with the number, e.g. "floating point `1e+300`" or "integer
  // `2147483648`".
  auto refused = [&](std::string_view key, std::string_view value) {
    return error_text("invalid args `" + std::string(key) + "` for command `" + cmd + "`: invalid value: " +
                      std::string(value) + ", expected i32");
  };
  // Accepted floats are truncated toward zero: 1919.75 becomes 1919, -1.5 becomes -1, 2147483647.9
  // becomes INT_MAX and -2147483648.5 becomes INT_MIN, while -2147483649.5 and the integer
  // 2147483648 fall outside i32 and are refused. A quoted "10" is reported as a missing key.
  const std::vector<PointCase> cases{
      {R"({"x":1e300,"y":-1e300})", refused("x", "floating point `1e+300`"), std::nullopt},
      {R"({"x":10,"y":-1e300})", refused("y", "floating point `-1e+300`"), std::nullopt},
      {R"({"x":2147483648,"y":0})", refused("x", "integer `2147483648`"), std::nullopt},
      {R"({"x":0,"y":-2147483649.5})", refused("y", "floating point `-2147483649.5`"), std::nullopt},
      {R"({"x":0,"y":-2147483648.5})", R"({"ok":null})", std::pair{0, std::numeric_limits<int>::min()}},
      {R"({"x":18446744073709551615,"y":0})", refused("x", "integer `18446744073709551615`"), std::nullopt},
      {R"({"x":5e-324,"y":-5e-324})", R"({"ok":null})", std::pair{0, 0}},
      {R"({"x":1919.75,"y":-1.5})", R"({"ok":null})", std::pair{1919, -1}},
      {R"({"x":-2147483648,"y":2147483647.9})", R"({"ok":null})", std::pair{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}},
      {R"({"x":"10","y":0})", error_text("command " + cmd + " missing required key x"), std::nullopt},
  };
  for (const auto& c : cases) {
    // Cleared before each row so `asked` holds only this row's query.
    windows->asked.clear();
    expect_within(c.args, [&] { EXPECT_EQ(route(registry, cmd, c.args), c.answer) << c.args; });
    if (c.asked) {
      ASSERT_EQ(windows->asked.size(), 1u) << c.args;
      EXPECT_EQ(windows->asked[0], *c.asked) << c.args;
    } else {
      EXPECT_TRUE(windows->asked.empty()) << c.args;
    }
  }
}

// ---- a handler that throws, on every kind of worker ---------------------------------------------

struct Boom {};  // no std::exception

// A facility whose handler throws on the main thread, after answering or before.
class ThrowingFacility : public shell::Facility {
 public:
  std::string_view name() const override { return "thrower"; }
  // "fine" answers, "after_answering" answers and then throws, "unknown" throws Boom, and every
  // other command, "broken" among them, throws std::runtime_error.
  void handle(shell::FacilityCall call) override {
    if (call.command == "fine") return call.reply(Json("fine"));
    if (call.command == "after_answering") {
      call.reply(Json("answered first"));
      throw std::runtime_error("thrown after the answer");
    }
    if (call.command == "unknown") throw Boom{};
    throw std::runtime_error("the handler broke");
  }
};

// One throwing call on one kind of worker, then a good call on that same worker.
struct ThrowCase {
  std::string what;
  std::function<std::string()> run;    // the throwing call's answer
  std::string answer;
  std::function<std::string()> after;  // a good call on the same worker
  std::string after_answer;
};

TEST(HostileExceptions, AThrowingHandlerAnswersItsCallOnEveryWorkerKind) {
  Core core;
  TaskRuntime& runtime = core.runtime();
  shell::SerialWorker worker;
  // The checker grants every call, so refusals here can only come from the handler throwing.
  shell::FacilityRegistry registry([](std::string_view, std::string_view) { return permissions::Verdict{true, {}}; });
  registry.add(std::make_unique<ThrowingFacility>());

  // An own command's task, as the dispatcher spawns it: `start` answers through `once`.
  auto command = [&](CommandStart start) {
    // The command is spawned under the name "probe", so its failures read "Command probe failed:
    // ...".
    auto done = std::make_shared<std::promise<CommandResult>>();
    auto answer = done->get_future();
    spawn_command(runtime, "probe", [done](CommandResult r) { done->set_value(std::move(r)); }, std::move(start));
    return answer_of(answer);
  };
  auto on_worker = [&](std::function<CommandResult()> body) {
    auto done = std::make_shared<std::promise<CommandResult>>();
    auto answer = done->get_future();
    // A false return means the worker took no call; that gives "not posted" instead of a wait.
    if (!worker.post_call("plugin:probe|call", [done](CommandResult r) { done->set_value(std::move(r)); },
                          std::move(body)))
      return std::string("not posted");
    return answer_of(answer);
  };
  // A bare task of the runtime has nobody to answer: it must only leave the runtime working.
  auto bare_task = [&](std::function<void()> task) {
    // The marker task is spawned after the throwing one; if it runs within kAnswerWithin, the
    // runtime survived the throw.
    runtime.spawn(std::move(task));
    auto done = std::make_shared<std::promise<void>>();
    auto ran = done->get_future();
    runtime.spawn([done] { done->set_value(); });
    return ran.wait_for(kAnswerWithin) == std::future_status::ready ? std::string("the runtime ran the next task")
                                                                     : std::string("the runtime stopped");
  };
  // Each probe goes through the same runtime, worker or registry as the throwing row it follows.
  auto good_command = [&] { return core.post("check_app_exists", R"({"packageName":"com.example.app"})"); };
  auto good_on_worker = [&] { return on_worker([] { return CommandResult(Json("still here")); }); };
  auto good_facility = [&] { return route(registry, "plugin:thrower|fine", "{}"); };

  // A body that answered before throwing keeps its answer, and the throw is not reported. A throw
  // from a continuation scheduled with `later` is still reported under the command that scheduled
  // it.
  const std::vector<ThrowCase> cases{
      {"the task runtime: a bare task throws a std::exception",
       [&] { return bare_task([] { throw std::runtime_error("bare"); }); }, "the runtime ran the next task",
       good_command, kNoKey},
      {"the task runtime: a bare task throws something else",
       [&] { return bare_task([] { throw Boom{}; }); }, "the runtime ran the next task", good_command, kNoKey},
      {"the dispatcher: a command body throws",
       [&] { return command([](const RunLater&, Reply) { throw std::runtime_error("stod"); }); },
       error_text("Command probe failed: stod"), good_command, kNoKey},
      {"the dispatcher: a command body throws no std::exception",
       [&] { return command([](const RunLater&, Reply) { throw Boom{}; }); },
       error_text("Command probe failed: an exception of unknown type"), good_command, kNoKey},
      {"the dispatcher: a continuation after a wait throws",
       [&] {
         return command([](const RunLater& later, Reply) {
           // Throws 1 ms later from the continuation, after the body itself has returned.
           later(1ms, [] { throw std::out_of_range("later"); });
         });
       },
       error_text("Command probe failed: later"), good_command, kNoKey},
      {"the dispatcher: a body that answered, then threw, keeps its answer",
       [&] {
         return command([](const RunLater&, Reply once) {
           once(Json("answered"));
           throw std::runtime_error("after");
         });
       },
       R"({"ok":"answered"})", good_command, kNoKey},
      {"a facility's worker: a call throws a std::exception",
       [&] { return on_worker([]() -> CommandResult { throw std::out_of_range("stod"); }); },
       error_text("Command plugin:probe|call failed: stod"), good_on_worker, R"({"ok":"still here"})"},
      {"a facility's worker: a call throws something else",
       [&] { return on_worker([]() -> CommandResult { throw Boom{}; }); },
       error_text("Command plugin:probe|call failed: an exception of unknown type"), good_on_worker,
       R"({"ok":"still here"})"},
      {"a facility's worker: a bare job throws",
       [&] {
         // A bare job has no reply to carry the error, so the row only shows that the good call on
         // this worker still answers.
         worker.post([] { throw std::runtime_error("bare job"); });
         return std::string("posted");
       },
       "posted", good_on_worker, R"({"ok":"still here"})"},
      {"the main thread's facility call throws",
       [&] { return route(registry, "plugin:thrower|broken", "{}"); },
       error_text("Command plugin:thrower|broken failed: the handler broke"), good_facility, R"({"ok":"fine"})"},
      {"the main thread's facility call throws no std::exception",
       [&] { return route(registry, "plugin:thrower|unknown", "{}"); },
       error_text("Command plugin:thrower|unknown failed: an exception of unknown type"), good_facility,
       R"({"ok":"fine"})"},
      {"the main thread's facility call throws after answering",
       [&] { return route(registry, "plugin:thrower|after_answering", "{}"); }, R"({"ok":"answered first"})",
       good_facility, R"({"ok":"fine"})"},
  };
  // Each row and the good call after it share one bound, so a throw that stalled the worker fails
  // here too.
  for (const auto& c : cases) {
    expect_within(c.what, [&] {
      EXPECT_EQ(c.run(), c.answer) << c.what;
      EXPECT_EQ(c.after(), c.after_answer) << "after " << c.what;
    });
  }
}

// The file-system facility's own worker, through the page's call that used to end the process:
// the answer comes from that worker, and the worker takes the next call.
TEST(HostileExceptions, TheFileSystemWorkerAnswersOnAfterTheCallThatEndedTheApplication) {
  // Built directly with empty admitted paths and an empty resource table, so the call goes
  // straight to the facility and its worker, not through a registry.
  shell::fs::FsFacility fs{std::make_shared<shell::fs::AdmittedPaths>(), std::make_shared<shell::ResourceTable>()};
  // Each call has its own promise, so the second call's answer cannot be confused with the
  // first's.
  auto call = [&](Json args) {
    auto done = std::make_shared<std::promise<CommandResult>>();
    auto answer = done->get_future();
    fs.handle({"exists", std::move(args), "main", {{"**"}, {}},
               [done](CommandResult r) { done->set_value(std::move(r)); }});
    return answer_of(answer);
  };
  expect_within("plugin:fs|exists with 5e-324, then with a path", [&] {
    // The refusal must come back as an answer; the next call then shows the same worker still
    // takes work, finding "/" as existing.
    EXPECT_EQ(call(Json::parse(R"({"path":5e-324})")), refused_type("path", "plugin:fs|exists", "5e-324"));
    EXPECT_EQ(call(Json{{"path", "/"}}), R"({"ok":true})");
  });
}

}  // namespace
}  // namespace kestrava
