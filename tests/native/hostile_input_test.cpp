// Hostile and careless input to the native core, case by case with the clear text each must get:
// deep JSON, special files where a file is expected, NUL in paths, a squatted single-instance
// folder, crafted content types, forged log lines, lone surrogates and arguments of the wrong
// shape. Own commands go through the IPC message reader and the real dispatcher and task runtime.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sstream>

#include "connections/google_texts.h"
#include "fakes/fake_support.h"
#include "fakes/google_fake.h"
#include "fakes/image_host.h"
#include "fakes/invoke_runner.h"
#include "fakes/notion_fake.h"
#include "fakes/peak_memory.h"
#include "main/app_state.h"
#include "main/dispatch.h"
#include "main/task_runtime.h"
#include "net/json_reader.h"
#include "shell/dialogs.h"
#include "shell/facilities/dialog/dialog_facility.h"
#include "shell/facilities/fs/fs_facility.h"
#include "shell/facilities/log/log_facility.h"
#include "shell/facilities/log/size_capped_file_sink.h"
#include "shell/facilities/single_instance/single_instance.h"
#include "shell/ipc.h"
#include "shell/serial_worker.h"

namespace kestrava {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// The key every message in these tests carries; Core passes the same value to parse_ipc_message,
// so a message with any other key, such as "wrong" below, is refused before a command is looked
// up.
constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";
// Every answer below comes at once; a call still pending after this long is hanging, however busy
// the machine is.
constexpr auto kAnswerWithin = 120s;
// A 200,000-key text is read in about 1.5 s through the sanitizer build on a quiet machine; a
// reader quadratic in the width needs 35 s and more, so this tells them apart with room for a
// machine ten times slower than quiet.
constexpr auto kWideWithin = 20s;

// The page's side of IPC: a message text as the bridge posts it, read by the core's message
// reader and run by the real dispatcher on the task runtime.
class Core {
 public:
  // Endpoints default to empty; tests whose commands send requests pass a fake's endpoints, so
  // those requests reach the fake's addresses.
  explicit Core(Endpoints endpoints = {}) : endpoints_(std::move(endpoints)) {}

  // {"ok": ...} or {"error": "..."}, as the bridge hands it to the page.
  Json post(const std::string& message_text) {
    // The reader checks the key and splits the text into cmd and args; every refusal it makes, a
    // wrong key or a text too deep to read, maps to the one kIpcRefused text.
    auto message = shell::parse_ipc_message(message_text, kKey);
    if (!message) return Json{{"error", std::string(shell::kIpcRefused)}};
    // The promise is shared with the callback so it stays alive when post returns on a timeout and
    // the handler answers later; the future is taken first so no answer can be missed.
    auto done = std::make_shared<std::promise<CommandResult>>();
    auto answer = done->get_future();
    // The context refers to this Core's state and endpoints, so what one call stores, such as the
    // key file path, is seen by the next call on the same Core.
    CommandContext ctx{state_, endpoints_};
    // A false return means no handler took the command and no callback will come, so the
    // command_not_found text is answered at once instead of waiting out the limit.
    if (!invoke_handler(message->cmd, std::move(message->args),
                        [done](CommandResult result) { done->set_value(std::move(result)); }, ctx,
                        runtime_))
      return Json{{"error", command_not_found(message->cmd)}};
    // A handler that never calls back becomes this error, so the test fails rather than blocking.
    if (answer.wait_for(kAnswerWithin) != std::future_status::ready)
      return Json{{"error", "no answer within the time limit"}};
    // reply_text gives the {"ok":...} or {"error":...} text the bridge would post; it is parsed
    // back so tests compare JSON values, not spellings.
    return Json::parse(shell::reply_text(answer.get()));
  }
  // The bridge's message with `args_json` written as it stands.
  Json call(const std::string& cmd, const std::string& args_json) {
    // args_json is spliced in raw, not re-encoded, so tests can send deep, wide, malformed or
    // non-object arguments exactly as written, while cmd is JSON-quoted by dump.
    return post(R"({"key":")" + std::string(kKey) + R"(","cmd":)" + Json(cmd).dump() +
                R"(,"args":)" + args_json + "}");
  }
  Json call_with(const std::string& cmd, const Json& args) { return call(cmd, args.dump()); }

  // Lets a test check what a command stored, such as service_account_path, without another
  // command.
  AppState& state() { return state_; }

 private:
  AppState state_;
  Endpoints endpoints_;
  // Declared last, so it is destroyed first, before the state and endpoints that command contexts
  // refer to.
  TaskRuntime runtime_;
};

// The answer of a command that succeeds with no value, such as set_service_account_path.
const Json kOkNull = Json::parse(R"({"ok":null})");

// An unexpected success yields "(ok) " plus the whole answer, so the comparison fails with a
// readable message instead of throwing on the missing "error" key.
std::string error_of(const Json& answer) {
  return answer.contains("error") ? answer["error"].get<std::string>() : "(ok) " + answer.dump();
}

// depth openers then depth closers: nested(3) is [[[]]], and nested(1'000'000) is 2,000,000 bytes,
// one level per byte.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

// ---- deep JSON --------------------------------------------------------------------------------

// Every case below but the one built at the page's cap reads in under a second through the sanitizer build on a quiet machine (the
// slowest, 100,000 keys in one object, in about 0.8 s: 200,000 keys take 1.5 s), so this bound is
// more than twenty times the quiet figure. The quadratic reader needed 11 s and 975 MB for 20,000
// levels and minutes for 100,000; the memory bound is what tells them apart on a busy machine.
constexpr auto kDepthCaseWithin = 20s;

// One read_json call: the text, the expected error or empty for success, the reading mode, and the
// bounds on peak resident growth and on time.
struct DepthCase {
  const char* what;
  std::string text;
  std::string expected;  // empty: read
  // The default reading caps depth at 512; page-message cases pass net::kPageMessage, whose cap is
  // net::kMaxPageMessageDepth.
  net::JsonReading how = {};
  // In kilobytes: 64 * 1024 allows 64 MiB of peak growth; the million-level cases tighten it to 16
  // MiB.
  long peak_kb = 64 * 1024;
  std::chrono::seconds within = kDepthCaseWithin;
};


// Each case checks the result text, the elapsed time and how far the peak resident size rose
// during that one read.
TEST(HostileJson, NestingIsCappedAndReadInLinearTime) {
  // Arrays nest one level per byte, so the 513th opener, the first past the cap of 512, sits at
  // column 513.
  const std::string kTooDeep = "recursion limit exceeded at line 1 column 513";
  // Fourteen bytes that open one real level and hold a string full of brackets and an escaped
  // quote; if brackets inside strings counted, the limit would be reported at an earlier column.
  const std::string quoted = R"(["[[[{{\"]]", )";
  std::string wide = "{";
  // One object with 100,000 distinct keys k0 to k99999: width, not depth, read within the same
  // bounds.
  for (int i = 0; i < 100000; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  wide += "}";
  // Each {"a": is five bytes and one level, so level n opens at column 5(n-1)+1; level 513 opens
  // at 5*512+1 = 2561, the column expected for the object cases.
  auto objects = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
    // The value 1 and the closing braces make the text well-formed, so only its depth can refuse
    // it.
    return text + "1" + std::string(depth, '}');
  };
  const std::string deep_object = objects(20000);
  // About 6 MB of text: five bytes per opener plus one closing brace per level.
  const std::string million_objects = objects(1'000'000);
  const std::vector<DepthCase> cases{
      {"100 arrays", nested(100), ""},
      {"512 arrays, the deepest allowed", nested(512), ""},
      {"513 arrays", nested(513), kTooDeep},
      {"1,000 arrays", nested(1000), kTooDeep},
      {"20,000 arrays", nested(20000), kTooDeep},
      {"100,000 arrays", nested(100000), kTooDeep},
      {"100,000 keys in one object", wide, ""},
      {"20,000 objects", deep_object, "recursion limit exceeded at line 1 column 2561"},
      {"brackets inside strings do not count", quoted + nested(512) + "]",
       "recursion limit exceeded at line 1 column " + std::to_string(quoted.size() + 512)},
      {"the level is placed by line and column", "[\n" + nested(600), "recursion limit exceeded at line 2 column 512"},
      // Refused without holding the levels: 6 MB of text, where building them cost 230 MB.
      {"1,000,000 arrays", nested(1'000'000), kTooDeep, {}, 16 * 1024},
      {"1,000,000 objects", million_objects, "recursion limit exceeded at line 1 column 2561", {}, 16 * 1024},
      {"1,000,000 arrays in a page message", nested(1'000'000),
       "recursion limit exceeded at line 1 column " + std::to_string(net::kMaxPageMessageDepth + 1), net::kPageMessage,
       16 * 1024},
      {"1,000,000 objects in a page message", million_objects,
       "recursion limit exceeded at line 1 column " + std::to_string(5 * net::kMaxPageMessageDepth + 1),
       net::kPageMessage, 16 * 1024},
      {"a page message one level too deep", nested(net::kMaxPageMessageDepth + 1),
       "recursion limit exceeded at line 1 column " + std::to_string(net::kMaxPageMessageDepth + 1), net::kPageMessage,
       16 * 1024},
      // Built whole, 250,000 levels: a hang guard only.
      {"a page message at the deepest it may be", nested(net::kMaxPageMessageDepth), "", net::kPageMessage,
       512 * 1024, kAnswerWithin},
  };
  for (const auto& c : cases) {
    // Resetting VmHWM per case makes the measured peak belong to this case alone; where the reset
    // is unavailable the test is skipped, since older peaks would be measured instead.
    if (!fakes::reset_peak_memory()) GTEST_SKIP() << "the peak resident size cannot be reset here";
    // VmHWM after minus VmRSS before is the highest the process rose during this read, counting
    // memory already freed again by the time read_json returned.
    const long before_kb = fakes::status_kb("VmRSS");
    const auto started = std::chrono::steady_clock::now();
    auto document = net::read_json(c.text, c.how);
    const auto took = std::chrono::steady_clock::now() - started;
    const long growth_kb = fakes::status_kb("VmHWM") - before_kb;
    if (c.expected.empty()) {
      EXPECT_TRUE(document.has_value()) << c.what << ": " << document.error();
    } else {
      // ASSERT, so error() is only read from a failed result.
      ASSERT_FALSE(document.has_value()) << c.what;
      EXPECT_EQ(document.error(), c.expected) << c.what;
    }
    EXPECT_LT(took, c.within) << c.what << ": took "
                                      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_LT(growth_kb, c.peak_kb) << c.what << ": peak resident growth " << growth_kb << " kB";
  }
}

// duplicate_keys holds JSON Pointers of repeated members, with ~ written ~0 and / written ~1, so
// key "k~/" under /a/1/b shows as /a/1/b/k~0~1; "y" repeated with an equal value still counts.
TEST(HostileJson, DuplicateKeysAreStillFoundDeepDown) {
  auto document = net::read_json(R"({"a":[{"x":1},{"b":{"k~/":1,"k~/":2,"x":3}}],"y":{"y":1,"y":1}})");
  ASSERT_TRUE(document.has_value());
  const auto& repeated = document->duplicate_keys;
  for (const char* pointer : {"/a/1/b/k~0~1", "/y/y"}) EXPECT_TRUE(repeated.contains(pointer)) << pointer;
  // Parents, siblings, the unescaped spelling and pointers without the leading slash or with a
  // trailing one are all absent, so only the exact escaped pointer matches.
  for (const char* pointer : {"", "/a", "/a/1", "/a/1/b", "/a/1/b/x", "/a/0/x", "/a/1/b/k~/", "/y", "y/y", "/y/y/"})
    EXPECT_FALSE(repeated.contains(pointer)) << pointer;
  // With no repeated key the set is empty.
  EXPECT_TRUE(net::read_json(R"({"a":[{"b":1,"c":2}]})")->duplicate_keys.empty());
}

// Setting a path to a 20,000-level file answers ok; the depth error comes when test_google_auth
// reads the file with the default cap of 512, after the key-file prefix.
TEST(HostileJson, ADeepKeyFileIsRefusedThroughTheCommands) {
  fakes::TempDir dir;
  const auto key = dir.write("deep-key.json", nested(20000));
  Core core;
  EXPECT_EQ(core.call_with("set_service_account_path", Json{{"path", key.string()}}), kOkNull);
  EXPECT_EQ(error_of(core.call("test_google_auth", "{}")),
            "Invalid service account JSON: recursion limit exceeded at line 1 column 513");
}

// The million levels sit in the argument text spliced raw into the message, so the message reader
// itself meets them; the peak bound shows the levels were not built, and each follow-up call shows
// the same Core still answers.
TEST(HostileJson, AMillionLevelPageMessageIsRefusedUnbuiltAndTheCoreAnswersOn) {
  Core core;
  const std::vector<std::pair<std::string, std::string>> cases{
      {"1,000,000 arrays as the arguments", nested(1'000'000)},
      {"1,000,000 arrays under packageName", R"({"packageName":)" + nested(1'000'000) + "}"},
  };
  for (const auto& [what, args] : cases) {
    ASSERT_TRUE(fakes::reset_peak_memory()) << "the peak resident size cannot be reset here";
    const long before_kb = fakes::status_kb("VmRSS");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(error_of(core.call("check_app_exists", args)), shell::kIpcRefused) << what;
    const auto took = std::chrono::steady_clock::now() - started;
    const long growth_kb = fakes::status_kb("VmHWM") - before_kb;
    EXPECT_LT(took, kDepthCaseWithin) << what;
    // The message text and its copies; building the levels cost 230 MB.
    EXPECT_LT(growth_kb, 32 * 1024) << what << ": peak resident growth " << growth_kb << " kB";
    // Well-formed arguments reach the command, which fails only on the unset key path.
    EXPECT_EQ(error_of(core.call("check_app_exists", R"({"packageName":"com.example.app"})")),
              "Service account path not set")
        << "after " << what;
  }
}

// ---- special files where a file is expected -----------------------------------------------------

class SpecialFiles : public ::testing::Test {
 protected:
  // A FIFO, a folder, links to the FIFO and to /dev/zero, and a key file over 2 MiB; opening a
  // FIFO for reading blocks until a writer appears and /dev/zero never ends, so a reader that did
  // not check the file type first would hang or grow.
  void SetUp() override {
    fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    folder = dir.file("folder");
    stdfs::create_directories(folder);
    fifo_link = dir.file("pipe-link");
    stdfs::create_symlink(fifo, fifo_link);
    device_link = dir.file("zero-link");
    stdfs::create_symlink("/dev/zero", device_link);
    huge_key = dir.write("huge-key.json", "{\"pad\":\"" + std::string(2 * 1024 * 1024, 'x') + "\"}");
  }

  // An fs facility call, with the scope the permission set gives the page.
  CommandResult fs_call(const std::string& command, Json args) {
    std::promise<CommandResult> done;
    auto answer = done.get_future();
    fs.handle({command, std::move(args), "main", {{"**"}, {}},
               [&](CommandResult r) { done.set_value(std::move(r)); }});
    // A hang in a reader becomes a failed result instead of a blocked test.
    if (answer.wait_for(kAnswerWithin) != std::future_status::ready)
      return fail(std::string("no answer within the time limit"));
    return answer.get();
  }

  fakes::TempDir dir;
  stdfs::path fifo, folder, huge_key, fifo_link, device_link;
  // A fresh AdmittedPaths and ResourceTable per fixture, so nothing admitted or opened in one test
  // is seen by another.
  shell::fs::FsFacility fs{std::make_shared<shell::fs::AdmittedPaths>(),
                           std::make_shared<shell::ResourceTable>()};
};

struct SpecialCase {
  std::string path;
  std::string key_file;  // the text after "Cannot read service account file: "
  std::string fs_read;   // the whole answer of plugin:fs|read_file
};

TEST_F(SpecialFiles, AreRefusedAtOnceByEveryReader) {
  // Links are followed: the link cases get their target's refusal, named by the link's own path; a
  // folder fails at open with the system's "Is a directory" text instead of the regular-file text.
  const std::vector<SpecialCase> cases{
      {fifo.string(), fifo.string() + " is not a regular file",
       "failed to read " + fifo.string() + ": not a regular file"},
      {"/dev/zero", "/dev/zero is not a regular file", "failed to read /dev/zero: not a regular file"},
      {folder.string(), "Is a directory", "failed to read " + folder.string() + ": Is a directory"},
      // The page's paths are the user's, links among them followed: to what they lead to.
      {fifo_link.string(), fifo_link.string() + " is not a regular file",
       "failed to read " + fifo_link.string() + ": not a regular file"},
      {device_link.string(), device_link.string() + " is not a regular file",
       "failed to read " + device_link.string() + ": not a regular file"},
  };
  fakes::GoogleFake google;
  Core core(google.endpoints());
  // The packageName and editId members every upload call below begins with.
  const std::string edit = R"("packageName":"com.example.app","editId":"1")";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Every call below answers at once; the peak shows nothing was read from a device.
    ASSERT_TRUE(fakes::reset_peak_memory()) << "the peak resident size cannot be reset here";
    const long before_kb = fakes::status_kb("VmRSS");
    // The peak check runs in the destructor, so it still runs when an ASSERT in this iteration
    // leaves the loop body early; each case may grow the peak by under 16 MiB.
    struct PeakCheck {
      long before_kb;
      std::string path;
      ~PeakCheck() { EXPECT_LT(fakes::status_kb("VmHWM") - before_kb, 16 * 1024) << path; }
    } peak{before_kb, c.path};
    const Json path_args{{"path", c.path}};
    // Setting the path succeeds even for a special file; each reader below must refuse it in turn.
    ASSERT_EQ(core.call_with("set_service_account_path", path_args), kOkNull);
    EXPECT_EQ(error_of(core.call("test_google_auth", "{}")),
              std::string(google::texts::kCannotReadKeyFile) + c.key_file);
    // analyze_aab shares the key-file refusal text, behind its own prefix.
    EXPECT_EQ(error_of(core.call_with("analyze_aab", Json{{"aabPath", c.path}})),
              "Cannot open AAB: " + c.key_file);
    EXPECT_EQ(fs_call("read_file", path_args).error(), c.fs_read);
    auto text = fs_call("read_text_file", path_args);
    EXPECT_EQ(text.error(), c.fs_read);
    // The lines reader and open fail while opening, so their text says "open" where the others say
    // "read": "failed to read /dev/zero: not a regular file" becomes "failed to open /dev/zero:
    // not a regular file"; the first "read" is the verb, since the path comes after it.
    std::string opening = c.fs_read;
    opening.replace(opening.find("read"), 4, "open");
    EXPECT_EQ(fs_call("read_text_file_lines", path_args).error(), opening);
    EXPECT_EQ(fs_call("open", Json{{"path", c.path}, {"options", {{"read", true}}}}).error(), opening);
  }
  // The bundle upload needs a token first; then the file is refused before anything is sent.
  ASSERT_EQ(core.call_with("set_service_account_path", Json{{"path", dir.write("key.json", google.key_file_json()).string()}}),
            kOkNull);
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(core.call("upload_bundle", "{" + edit + R"(,"aabPath":)" + Json(c.path).dump() + "}")),
              "Cannot read AAB: " + c.key_file);
    EXPECT_EQ(error_of(core.call_with("upload_image", Json{{"packageName", "com.example.app"},
                                                           {"editId", "1"},
                                                           {"language", "en-US"},
                                                           {"imageType", "phoneScreenshots"},
                                                           {"filePath", c.path}})),
              "Cannot read image: " + c.key_file);
  }
  // The fake holds no bundle, so every upload was refused before anything was sent.
  EXPECT_TRUE(google.bundles().empty());
}

// The over-2 MiB file is refused by size by both key-file readers, each naming the 1 MiB cap
// behind its own prefix.
TEST_F(SpecialFiles, AKeyFileIsReadOnlyUpToOneMebibyte) {
  Core core;
  ASSERT_EQ(core.call_with("set_service_account_path", Json{{"path", huge_key.string()}}), kOkNull);
  EXPECT_EQ(error_of(core.call("test_google_auth", "{}")),
            "Cannot read service account file: the file is larger than 1 MiB");
  EXPECT_EQ(error_of(core.call("read_service_account_info", "{}")),
            "Cannot read service account: the file is larger than 1 MiB");
}

// The first job waits on a future not set until the end; stop_within must give up after about 100
// ms and return false rather than join the stuck thread.
TEST(SerialWorkerExit, AStuckJobDoesNotHoldTheExit) {
  auto release = std::make_shared<std::promise<void>>();
  auto stuck = release->get_future().share();
  auto worker = std::make_unique<shell::SerialWorker>();
  worker->post([stuck] { stuck.wait(); });
  bool late_ran = false;
  // Queued behind the stuck job; once stop was asked it must never run, even after the stuck job
  // ends.
  worker->post([&late_ran] { late_ran = true; });
  const auto started = std::chrono::steady_clock::now();
  // false: the queue did not drain within the time given.
  EXPECT_FALSE(worker->stop_within(100ms));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  // A worker asked to stop refuses new jobs, reporting it by returning false.
  EXPECT_FALSE(worker->post([] {}));
  worker.reset();  // the worker may go while its thread still waits
  // Frees the stuck job; the sleep gives the thread time to run the queued job if it were going
  // to.
  release->set_value();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(late_ran);
}

// ---- NUL in paths -------------------------------------------------------------------------------

struct NulCase {
  std::string cmd;
  std::string args_json;
  std::string expected;
};

TEST(HostilePaths, APathHoldingNulIsRefused) {
  const std::string edit = R"("packageName":"com.example.app","editId":"1")";
  const std::vector<NulCase> cases{
      {"set_service_account_path", R"({"path":"/etc/passwd\u0000.json"})",
       "invalid args `path` for command `set_service_account_path`: a path may not contain a NUL character"},
      {"analyze_aab", R"({"aabPath":"/etc/passwd\u0000.aab"})",
       "invalid args `aabPath` for command `analyze_aab`: a path may not contain a NUL character"},
      {"upload_bundle", "{" + edit + R"(,"aabPath":"/etc/passwd\u0000.aab"})",
       "invalid args `aabPath` for command `upload_bundle`: a path may not contain a NUL character"},
      {"upload_image",
       "{" + edit + R"(,"imageType":"icon","filePath":"/etc/shadow\u0000.png","language":"en-US"})",
       "invalid args `filePath` for command `upload_image`: a path may not contain a NUL character"},
  };
  Core core;
  for (const auto& c : cases) EXPECT_EQ(error_of(core.call(c.cmd, c.args_json)), c.expected) << c.cmd;
  // Nothing was stored by the refused call.
  EXPECT_EQ(error_of(core.call("read_service_account_info", "{}")), "Service account path not set");

  shell::fs::FsFacility fs{std::make_shared<shell::fs::AdmittedPaths>(),
                           std::make_shared<shell::ResourceTable>()};
  std::promise<CommandResult> done;
  // The explicit length 16 keeps the NUL: "/etc/passwd" is 11 bytes, then the NUL and ".txt".
  fs.handle({"read_text_file", Json{{"path", std::string("/etc/passwd\0.txt", 16)}}, "main", {{"**"}, {}},
             [&](CommandResult r) { done.set_value(std::move(r)); }});
  EXPECT_EQ(done.get_future().get().error(),
            "invalid args `path` for command `plugin:fs|read_text_file`: a path may not contain a NUL "
            "character");

  // A picker is never shown for a default path holding NUL.
  struct NoDialogs : shell::Dialogs {
    int shown = 0;
    void open(const shell::OpenDialogOptions&,
              std::function<void(std::optional<std::vector<stdfs::path>>)> done) override {
      ++shown;
      done(std::nullopt);
    }
    void save(const shell::SaveDialogOptions&, std::function<void(std::optional<stdfs::path>)> done) override {
      ++shown;
      done(std::nullopt);
    }
    void message(const shell::MessageDialogOptions&, std::function<void(bool)> done) override { done(true); }
  };
  auto dialogs = std::make_shared<NoDialogs>();
  shell::dialog::DialogFacility dialog(dialogs, std::make_shared<shell::fs::AdmittedPaths>());
  for (const char* command : {"open", "save"}) {
    std::optional<CommandResult> answer;
    Json options = Json::object();
    // The length 14 keeps the NUL: "/home/u" is 7 bytes, the NUL 1 and "/x.png" 6.
    options["defaultPath"] = std::string("/home/u\0/x.png", 14);
    dialog.handle({command, Json{{"options", options}}, "main", {},
                   [&](CommandResult r) { answer = std::move(r); }});
    // The refusal must arrive before handle returns, since answer is checked right away with no
    // wait.
    ASSERT_TRUE(answer) << command;
    ASSERT_FALSE(answer->has_value()) << command;
    EXPECT_EQ(answer->error(), "invalid dialog option `defaultPath`: expected a path without NUL characters")
        << command;
  }
  EXPECT_EQ(dialogs->shown, 0);
}

// ---- lone surrogates and arguments of the wrong shape -----------------------------------------

struct MessageCase {
  const char* what;
  std::string args_json;  // of set_service_account_path
  std::string expected;   // the stored path, or the refusal
  bool refused;
};

// Each lone surrogate escape becomes U+FFFD, the three UTF-8 bytes EF BF BD, while a proper
// high-low pair becomes one four-byte character; the stored path must equal the decoded name byte
// for byte.
TEST(HostileArguments, LoneSurrogatesAndNonObjectArguments) {
  const std::string kNotAMap = "invalid args for command `set_service_account_path`: invalid type: ";
  const std::vector<MessageCase> cases{
      // The key file must exist to be accepted: DIR is a folder holding the expected names.
      {"a lone high surrogate", R"({"path":"DIR/k\ud83d.json"})", "k\xEF\xBF\xBD.json", false},
      {"a lone low surrogate", R"({"path":"DIR/\ude00k.json"})", "\xEF\xBF\xBDk.json", false},
      {"a high surrogate before another escape", R"({"path":"DIR/k\ud83d\u0041"})", "k\xEF\xBF\xBD" "A", false},
      {"a pair stays one character", R"({"path":"DIR/k\ud83d\ude00\ud83d"})", "k\xF0\x9F\x98\x80\xEF\xBF\xBD", false},
      {"an escaped backslash is no escape", R"({"path":"DIR/k\\ud83d\ud83d"})", "k\\ud83d\xEF\xBF\xBD", false},
      {"an array", R"(["/tmp/k.json"])", kNotAMap + "sequence, expected a map of named arguments", true},
      {"a text", R"("/tmp/k.json")", kNotAMap + "string \"/tmp/k.json\", expected a map of named arguments", true},
      {"a number", "5", kNotAMap + "integer `5`, expected a map of named arguments", true},
      {"null reads as no arguments", "null", "command set_service_account_path missing required key path", true},
  };
  fakes::TempDir dir;
  for (const auto& c : cases) {
    // A fresh Core per case, so a path stored by one case cannot satisfy the next.
    Core core;
    std::string args = c.args_json;
    // Only the first DIR is replaced, with the temp folder's path.
    if (auto at = args.find("DIR"); at != std::string::npos) args.replace(at, 3, dir.path().string());
    // The file is created under the name the decoding must give, so the path is accepted only if
    // the decoded name matches it exactly.
    if (!c.refused) dir.write(c.expected, "{}");
    auto answer = core.call("set_service_account_path", args);
    if (c.refused) {
      EXPECT_EQ(error_of(answer), c.expected) << c.what;
      continue;
    }
    EXPECT_EQ(answer, kOkNull) << c.what;
    auto stored = core.state().service_account_path.get();
    ASSERT_TRUE(stored) << c.what;
    EXPECT_EQ(*stored, dir.file(c.expected)) << c.what;
  }
  // A message that is not the bridge's stays refused, surrogate or not.
  Core core;
  // The lone surrogate sits in the arguments of a message whose key is wrong; the key refusal
  // comes first.
  EXPECT_EQ(error_of(core.post(R"({"key":"wrong","cmd":"test_google_auth","args":{"x":"\ud800"}})")),
            "IPC is not available to this page");
  // Facility commands name the shape too.
  shell::fs::FsFacility fs{std::make_shared<shell::fs::AdmittedPaths>(),
                           std::make_shared<shell::ResourceTable>()};
  std::promise<CommandResult> done;
  // A JSON array as arguments gets the same shape text as the commands, under the plugin:fs name.
  fs.handle({"read_text_file", Json::array({"/etc/hostname"}), "main", {{"**"}, {}},
             [&](CommandResult r) { done.set_value(std::move(r)); }});
  EXPECT_EQ(done.get_future().get().error(),
            "invalid args for command `plugin:fs|read_text_file`: invalid type: sequence, expected a "
            "map of named arguments");
}

// ---- the single-instance folder -----------------------------------------------------------------

struct FolderCase {
  const char* what;
  std::function<void(const stdfs::path&)> prepare;  // makes the folder what the case needs
  std::string expected;                             // after the folder's path; empty: usable
  bool needs_root = false;
};

// private_folder accepts only a real directory owned by this user with no group or other
// permission bits; a missing one is created with mode 0700, and each refusal is the folder's path
// followed by the reason.
TEST(HostileSingleInstance, OnlyAPrivateFolderOfThisUserIsUsed) {
  fakes::TempDir dir;
  const std::vector<FolderCase> cases{
      {"missing: created private", [](const stdfs::path&) {}, ""},
      {"open to everyone", [](const stdfs::path& p) { stdfs::create_directory(p); ::chmod(p.c_str(), 0777); },
       " is open to other users"},
      {"readable by the group", [](const stdfs::path& p) { stdfs::create_directory(p); ::chmod(p.c_str(), 0750); },
       " is open to other users"},
      {"a link to a private folder",
       [&](const stdfs::path& p) {
         // The link's target is itself private, so the refusal is about the link alone.
         stdfs::create_directory(dir.file("elsewhere"));
         ::chmod(dir.file("elsewhere").c_str(), 0700);
         stdfs::create_directory_symlink(dir.file("elsewhere"), p);
       },
       " is not a folder"},
      {"a file", [](const stdfs::path& p) { std::ofstream(p) << "x"; }, " is not a folder"},
      {"squatted by another user",
       [](const stdfs::path& p) {
         stdfs::create_directory(p);
         ::chmod(p.c_str(), 0700);
         // chown to another owner needs root, hence needs_root; its result is ignored, since a
         // failure shows up in the checked answer.
         [[maybe_unused]] int ignored = ::chown(p.c_str(), 65534, 65534);
       },
       " belongs to another user", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Root-only cases are skipped for other users without failing the test.
    if (c.needs_root && ::geteuid() != 0) continue;
    // A new name per case, kestrava-0 onward, so no case sees another's folder.
    const auto folder = dir.file("kestrava-" + std::to_string(n++));
    c.prepare(folder);
    auto used = single_instance::private_folder(folder, true);
    if (c.expected.empty()) {
      ASSERT_TRUE(used.has_value()) << c.what << ": " << used.error();
      struct stat info {};
      // lstat does not follow links, so the mode read is the folder's own; only the permission
      // bits are compared.
      ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0700u) << c.what;
    } else {
      ASSERT_FALSE(used.has_value()) << c.what;
      EXPECT_EQ(used.error(), folder.string() + c.expected) << c.what;
    }
  }
}

// With XDG_RUNTIME_DIR unset, the folder is TMPDIR/kestrava-<uid>, named per user, and the same
// private-folder checks apply to it.
TEST(HostileSingleInstance, WithoutARuntimeFolderTheTempFallbackIsPerUser) {
  fakes::TempDir dir;
  // Both variables are saved and restored at the end; an unset XDG_RUNTIME_DIR stays unset.
  const char* saved_runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string runtime = saved_runtime ? saved_runtime : "";
  const char* saved_tmp = std::getenv("TMPDIR");
  const std::string tmp = saved_tmp ? saved_tmp : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  const auto expected_folder = dir.file("kestrava-" + std::to_string(::getuid()));
  auto names = single_instance::default_names();
  ASSERT_TRUE(names.has_value()) << names.error();
  EXPECT_EQ(names->socket.parent_path(), expected_folder);
  // Squatted beforehand (here: opened to everyone): not used, and the launch runs on its own.
  ::chmod(expected_folder.c_str(), 0777);
  names = single_instance::default_names();
  ASSERT_FALSE(names.has_value());
  EXPECT_EQ(names.error(), expected_folder.string() + " is open to other users");
  if (saved_runtime) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  if (saved_tmp) ::setenv("TMPDIR", tmp.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

TEST(HostileSingleInstance, ADirectoryAtTheSocketPathDoesNotSplitTheInstances) {
  fakes::TempDir dir;
  auto folder = single_instance::private_folder(dir.file("private"), true);
  ASSERT_TRUE(folder.has_value());
  const auto names = single_instance::names_in(*folder);
  // Puts a non-empty directory where the socket would be; neither unlink nor rmdir removes a
  // non-empty directory.
  stdfs::create_directories(names.socket / "inside");
  single_instance::SingleInstance first(names);
  std::promise<single_instance::Handover> arrived;
  // The first claimant gets Claim::first and later launches' arguments through the callback.
  ASSERT_EQ(first.claim({{"kestrava"}, "/"}, [&](single_instance::Handover h) { arrived.set_value(h); }),
            single_instance::SingleInstance::Claim::first);
  single_instance::SingleInstance later(names);
  // The later launch hands its arguments over and needs no callback.
  EXPECT_EQ(later.claim({{"kestrava", "--second"}, "/home"}, nullptr),
            single_instance::SingleInstance::Claim::handed_over);
  auto handed = arrived.get_future();
  ASSERT_EQ(handed.wait_for(kAnswerWithin), std::future_status::ready);
  // The arguments arrive as sent, despite the directory at the socket path.
  EXPECT_EQ(handed.get().args, (std::vector<std::string>{"kestrava", "--second"}));
}

// A listener of another user at our socket path receives nothing, and the launch, which finds
// this user's instance holding the lock, exits instead of running beside it.
TEST(HostileSingleInstance, ALauncherSendsNothingToAnotherUsersListener) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to run a listener as another user";
  fakes::TempDir dir;
  const auto shared = dir.file("shared");
  // A shared folder open to everyone, so the other user can bind its socket there.
  stdfs::create_directory(shared);
  ::chmod(shared.c_str(), 0777);
  ::chmod(dir.path().c_str(), 0755);
  const auto names = single_instance::names_in(shared);
  // This user's instance seems to run: its lock is held.
  int lock = ::open(names.lock.c_str(), O_RDWR | O_CREAT, 0600);
  // An exclusive lock held until close at the end of the test, standing for this user's running
  // instance.
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  // report carries the child's byte count back; ready tells the parent the socket is listening, so
  // the claim cannot run before the socket exists.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t squatter = ::fork();
  if (squatter == 0) {
    // The other user's listener: counts the bytes it is sent.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(3);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zero-initialized and at most size - 1 bytes are copied, so sun_path stays
    // NUL-terminated.
    std::strncpy(address.sun_path, names.socket.c_str(), sizeof address.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) _exit(4);
    ::chmod(names.socket.c_str(), 0777);
    [[maybe_unused]] auto w1 = ::write(ready[1], "r", 1);
    long received = 0;
    // Waits up to 3 s for a connection, then up to 1 s for each read; received stays 0 if nobody
    // connects or sends.
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, 3000) == 1) {
      int client = ::accept(fd, nullptr, nullptr);
      char buffer[256];
      pollfd data{client, POLLIN, 0};
      while (::poll(&data, 1, 1000) == 1) {
        ssize_t got = ::read(client, buffer, sizeof buffer);
        if (got <= 0) break;
        received += got;
      }
    }
    [[maybe_unused]] auto w2 = ::write(report[1], &received, sizeof received);
    _exit(0);
  }
  char byte;
  // Blocks until the child's socket listens.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  single_instance::SingleInstance later(names);
  // The lock is held and the socket belongs to another user: the launch neither hands over nor
  // becomes the first instance.
  EXPECT_EQ(later.claim({{"kestrava", "--secret-argument"}, "/home/me"}, nullptr),
            single_instance::SingleInstance::Claim::not_taken);
  long received = -1;
  ASSERT_EQ(::read(report[0], &received, sizeof received), static_cast<ssize_t>(sizeof received));
  // Zero bytes reached the listener, so the arguments, --secret-argument among them, were never
  // sent.
  EXPECT_EQ(received, 0);
  int status = 0;
  ::waitpid(squatter, &status, 0);
  ::close(lock);
}

// ---- the image proxy's content type -------------------------------------------------------------

struct ContentTypeCase {
  // The Content-Type values the host serves, in order, and the type that must appear in the data
  // URL.
  std::vector<std::string> headers;
  std::string expected_type;
};

// Only a well-formed type/subtype pair, cut before any ; or , parameters, reaches the data URL;
// anything else becomes image/png; with two headers the first is used, so GIF wins over WebP;
// dropping parameters, any ;base64 included, leaves the proxy's own ;base64, as the only one.
TEST(HostileImages, OnlyAWellFormedMediaTypeReachesTheDataUrl) {
  fakes::ImageHost host;
  const std::vector<ContentTypeCase> cases{
      {{"text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg=="}, "text/html"},
      {{"image/png;base64,AAAA,"}, "image/png"},
      {{"image/jpeg; charset=binary"}, "image/jpeg"},
      {{"image/svg+xml"}, "image/svg+xml"},
      {{"image/png, text/html"}, "image/png"},
      {{"image/png\"><script>"}, "image/png"},
      {{"image/we bp"}, "image/png"},
      {{"image"}, "image/png"},
      {{"/png"}, "image/png"},
      {{"image/"}, "image/png"},
      {{""}, "image/png"},
      {{"imag\xc3\xa9/png"}, "image/png"},
      {{"a/b/c"}, "image/png"},
      {{"image/gif;base64", "image/webp"}, "image/gif"},
  };
  Core core;
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = "/image-" + std::to_string(n++);
    // Status 200 with the three-byte body GIF, whatever type the headers claim.
    host.serve(path, {200, "GIF", c.headers, std::nullopt, false});
    // The body GIF encodes in base64 as R0lG, the same for every case.
    EXPECT_EQ(core.call_with("proxy_image", Json{{"url", host.url(path)}}),
              (Json{{"ok", "data:" + c.expected_type + ";base64,R0lG"}}))
        << c.headers.front();
  }
}

// ---- log lines ----------------------------------------------------------------------------------

TEST(HostileLogs, OneRecordIsAlwaysOneLine) {
  fakes::TempDir dir;
  auto files = logging::install_logging(dir.file("logs"));
  // The console copy is not what is checked here; it would only flood the test output.
  auto& sinks = spdlog::default_logger()->sinks();
  // Drops the first sink, per the comment above; only the size-capped file output is read back.
  sinks.erase(sinks.begin());
  const std::vector<std::pair<std::string, std::string>> cases{
      {"first\nsecond", "first\\nsecond"},
      {"ok\r\n[2024-05-23][14:03:09][kestrava][ERROR] forged", "ok\\r\\n[2024-05-23][14:03:09][kestrava][ERROR] forged"},
      {"\r", "\\r"},
      {"ends with a break\n", "ends with a break\\n"},
  };
  // Each message goes in as an argument to "{}", so it is never read as a format string.
  for (const auto& [message, written] : cases) spdlog::info("{}", message);
  std::ifstream in(files.product);
  std::vector<std::string> lines;
  // Keeps what follows "[INFO] ", seven characters; a raw line break in a message would make more
  // lines than cases, caught by the next check.
  for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find("[INFO] ") + 7));
  ASSERT_EQ(lines.size(), cases.size());
  // The forged text in the second case stays on the record's line after the escaped \r\n, so it
  // cannot start a line of its own.
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i], cases[i].second);

  // A record longer than the whole file may hold is cut to fit, still one line.
  spdlog::info("{}", std::string(3 * logging::kMaxLogFileBytes, 'x'));
  EXPECT_LE(stdfs::file_size(files.product), logging::kMaxLogFileBytes);
  std::ifstream cut(files.product);
  std::stringstream read;
  read << cut.rdbuf();
  const std::string text = read.str();
  // Exactly one newline: the file now holds only the cut record, still one line ending in its
  // newline.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  // A logger with no sinks becomes the default, so later logging does not write into the removed
  // temp folder.
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("test"));
}

}  // namespace
}  // namespace kestrava

namespace kestrava {
namespace {

// ---- wide JSON ----------------------------------------------------------------------------------

// `{"w0":0,...,"wN-1":0` without its closing brace, so a caller can add the members it needs.
std::string wide_members(int keys) {
  // wide_members(2) is {"w0":0,"w1":0 with no closing brace; the caller adds the last members and
  // the brace.
  std::string text = "{";
  // Ten bytes per key is an estimate; members grow from 6 to 11 bytes with their digits, and the
  // string grows past the reserve where needed.
  text.reserve(static_cast<std::size_t>(keys) * 10);
  for (int i = 0; i < keys; ++i) text += (i ? ",\"w" : "\"w") + std::to_string(i) + "\":0";
  return text;
}

// 200,000 keys: about 2.4 MB of members.
constexpr int kWide = 200000;

TEST(HostileWideJson, TwoHundredThousandKeysInANotionReply) {
  fakes::NotionFake notion;
  Endpoints endpoints;
  endpoints.notion_base = notion.notion_base();
  Core core(endpoints);
  // With the parameter, as Notion labels its replies (and the fake does not spend seconds
  // compressing them).
  // 2.4 MB: far more than a page object holds, so it is not read past the Notion reply's cap; as
  // many keys as fit under the cap are read.
  const std::string members = R"(,"id":"page-1","url":"https://notion.example/p1"})";
  // Replies are queued in order: the first call gets the 200,000-key reply, the second the
  // 20,000-key one.
  notion.enqueue({200, wide_members(kWide) + members, "application/json; charset=utf-8"});
  notion.enqueue({200, wide_members(20000) + members, "application/json; charset=utf-8"});
  // 20,000 keys make about 209 KB: 188,890 bytes of members, 19,999 commas and the brace, plus the
  // closing members, under the 256 KiB Notion cap.
  ASSERT_LT(wide_members(20000).size() + members.size(), net::caps::kNotion);
  const auto started = std::chrono::steady_clock::now();
  // The oversize reply is refused by its size alone, with the cap named.
  EXPECT_EQ(core.call("notion_create_page", R"({"token":"t","parentPageId":"p","title":"T"})"),
            (Json{{"error", "error decoding response body: the reply is larger than 256 KiB"}}));
  // The reader quadratic in the width needed about 35 s for the wide reply.
  EXPECT_EQ(core.call("notion_create_page", R"({"token":"t","parentPageId":"p","title":"T"})"),
            (Json{{"ok", {{"pageId", "page-1"}, {"url", "https://notion.example/p1"}}}}));
  // Both calls together, the refused one and the read one, finish within the wide-reading bound.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kWideWithin);
  // Both requests were sent; what was refused was the first reply, not the request.
  EXPECT_EQ(notion.requests().size(), 2u);
}

TEST(HostileWideJson, TwoHundredThousandKeysInAnIpcMessage) {
  fakes::TempDir dir;
  const auto key = dir.write("key.json", "{}");
  Core core;
  // The path follows 200,000 unrelated keys, which the command must read past and ignore.
  const std::string wide_args = wide_members(kWide) + R"(,"path":)" + Json(key.string()).dump() + "}";
  // Each message is read on the calling thread (the window's main thread); the reader quadratic
  // in the width held it for about 35 s here.
  auto timed = [](const std::function<Json()>& post) {
    const auto started = std::chrono::steady_clock::now();
    Json answer = post();
    EXPECT_LT(std::chrono::steady_clock::now() - started, kWideWithin);
    return answer;
  };
  EXPECT_EQ(timed([&] { return core.call("set_service_account_path", wide_args); }), kOkNull);
  EXPECT_EQ(core.state().service_account_path.get(), key);
  // The same width anywhere in the message, refused or not.
  EXPECT_EQ(error_of(timed([&] {
              // The wrong key comes after the wide members, so the whole width is read before the
              // refusal.
              return core.post(wide_members(kWide) + R"(,"key":"wrong","cmd":"test_google_auth"})");
            })),
            "IPC is not available to this page");
  // 200,000 keys and no packageName: the missing key is named after the whole object is read.
  EXPECT_EQ(error_of(timed([&] { return core.call("get_track", wide_members(kWide) + "}"); })),
            "command get_track missing required key packageName");
}

TEST(HostileWideJson, TwoHundredThousandKeysInInvokeArguments) {
  fakes::TempDir dir;
  const auto key = dir.write("key.json", "{}");
  const auto started = std::chrono::steady_clock::now();
  // One answer per line, each a command name followed by its argument text, answered in order.
  const auto answers = fakes::run_invoke(
      dir, Json::object(),
      {"set_service_account_path " + wide_members(kWide) + R"(,"path":)" + Json(key.string()).dump() + "}",
       "get_track " + wide_members(kWide) + "}"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, kWideWithin);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], kOkNull);
  EXPECT_EQ(answers[1], (Json{{"error", "command get_track missing required key packageName"}}));
}

// ---- NUL and control characters in addresses and headers ----------------------------------------

TEST(HostileAddresses, ANulInsideTokenUriOrAProxyUrlIsRefusedUnsent) {
  fakes::GoogleFake google;
  fakes::TempDir dir;
  std::string key_text = google.key_file_json();
  const std::string uri = Json(google.token_uri()).dump();
  key_text.replace(key_text.find(uri), uri.size(), Json(google.token_uri() + std::string("\0.json", 6)).dump());
  ASSERT_NE(key_text.find("\\u0000"), std::string::npos);
  Core core(google.endpoints());
  ASSERT_EQ(core.call_with("set_service_account_path", Json{{"path", dir.write("key.json", key_text).string()}}),
            kOkNull);
  EXPECT_EQ(error_of(core.call("test_google_auth", "{}")),
            "Invalid service account JSON: invalid value for field `token_uri`: an address may not "
            "contain a NUL character");
  // The token endpoint got nothing: the address is refused while the key file is read.
  EXPECT_TRUE(google.requests().empty());

  fakes::ImageHost host;
  host.serve("/a", {200, "GIF", {"image/gif"}, std::nullopt, false});
  // Six bytes: the NUL and "b.png" appended to a working address.
  EXPECT_EQ(error_of(core.call_with("proxy_image", Json{{"url", host.url("/a") + std::string("\0b.png", 6)}})),
            "invalid args `url` for command `proxy_image`: an address may not contain a NUL character");
  // The host saw no request; the next call shows the same address without the NUL is fetched.
  EXPECT_TRUE(host.request_heads().empty());
  // The address itself still works.
  EXPECT_EQ(core.call_with("proxy_image", Json{{"url", host.url("/a")}}), (Json{{"ok", "data:image/gif;base64,R0lG"}}));
}

struct HeaderCase {
  std::string value;
  std::string expected;  // empty: sent
};

TEST(HostileAddresses, HeaderValuesRefuseEveryControlCharacter) {
  // Line breaks and NUL get one text, other control bytes another; the last case, with a space, a
  // tilde and UTF-8 é, is sent.
  const std::string kLineBreak = "Invalid header value for Authorization: contains a line break or NUL";
  const std::string kControl = "Invalid header value for Authorization: contains a control character";
  // Hex escapes take every hex digit that follows, so "\x1f" and "\x7f" are closed before "en"
  // starts, and \x01 is ended by the string's end.
  const std::vector<HeaderCase> cases{
      {"tok\ten", kControl},
      {std::string("tok\x01") + "en", kControl},
      {"tok\x1f" "en", kControl},
      {"tok\x7f" "en", kControl},
      {"tok\nen", kLineBreak},
      {"tok\ren", kLineBreak},
      {std::string("tok\0en", 6), kLineBreak},
      {"tok en~\xc3\xa9", ""},
  };
  fakes::NotionFake notion;
  Endpoints endpoints;
  endpoints.notion_base = notion.notion_base();
  Core core(endpoints);
  std::size_t sent = 0;
  for (const auto& c : cases) {
    // The token goes into the Authorization header of the request to Notion.
    auto answer = core.call_with("notion_test_connection", Json{{"token", c.value}, {"pageId", "p"}});
    if (c.expected.empty()) {
      ++sent;
      // dump with ensure_ascii prints control bytes as escapes in a failure message.
      EXPECT_EQ(answer, (Json{{"ok", true}})) << Json(c.value).dump(-1, ' ', true);
    } else {
      EXPECT_EQ(error_of(answer), c.expected) << Json(c.value).dump(-1, ' ', true);
    }
  }
  // The request count equals the cases sent, so no refused header reached Notion.
  EXPECT_EQ(notion.requests().size(), sent);
}

struct SegmentCase {
  std::string cmd;
  Json args;  // valid arguments; each case spoils the one named `key`
  std::string key;
};

// Texts that become one segment of a request's address: a control character is refused before
// anything is sent, as a NUL in an address is.
TEST(HostileAddresses, AnAddressSegmentRefusesEveryControlCharacter) {
  const Json edit{{"packageName", "com.example.app"}, {"editId", "1"}};
  // The edit's packageName and editId with more members merged in.
  const auto with = [&](Json more) {
    Json args = edit;
    args.update(more);
    return args;
  };
  const std::vector<SegmentCase> cases{
      {"notion_test_connection", {{"token", "t"}, {"pageId", "p"}}, "pageId"},
      {"notion_append_blocks", {{"token", "t"}, {"pageId", "p"}, {"textContent", "x"}}, "pageId"},
      {"create_edit", {{"packageName", "com.example.app"}}, "packageName"},
      {"get_details", edit, "editId"},
      {"get_listing", with({{"language", "en-US"}}), "language"},
      {"get_track", with({{"track", "beta"}}), "track"},
      {"list_images", with({{"imageType", "icon"}, {"language", "en-US"}}), "imageType"},
  };
  // The explicit lengths keep the NUL and \x01; tab is refused here too, as in header values.
  const std::vector<std::string> spoilers{std::string("p\x01", 2), "p\n", "p\r", "p\t", "p\x1f", "p\x7f",
                                          std::string("p\0", 2)};
  fakes::GoogleFake google;
  fakes::NotionFake notion;
  fakes::TempDir dir;
  Endpoints endpoints = google.endpoints();
  endpoints.notion_base = notion.notion_base();
  Core core(endpoints);
  // A working key file, so each refusal comes from the argument check, not from the key.
  ASSERT_EQ(core.call_with("set_service_account_path",
                           Json{{"path", dir.write("key.json", google.key_file_json()).string()}}),
            kOkNull);
  for (const auto& c : cases) {
    for (const auto& spoiler : spoilers) {
      Json args = c.args;
      // Spoils only the argument named by the case; the others stay valid.
      args[c.key] = spoiler;
      EXPECT_EQ(error_of(core.call_with(c.cmd, args)),
                "invalid args `" + c.key + "` for command `" + c.cmd +
                    "`: an address segment may not contain a control character")
          << c.cmd << " " << Json(spoiler).dump();
    }
  }
  // A value inside a record argument that becomes a segment gets the same refusal: the listing's
  // language names the listing addressed.
  for (const auto& spoiler : spoilers) {
    const Json args = with({{"listing", {{"language", spoiler}, {"title", "T"}}}});
    EXPECT_EQ(error_of(core.call_with("update_listing", args)),
              "invalid args `listing` for command `update_listing`: an address segment may not "
              "contain a control character")
        << Json(spoiler).dump();
  }
  // A value that carries a header line break and a bell inside the record's language field gets
  // the same refusal.
  EXPECT_EQ(error_of(core.call_with("update_listing",
                                    with({{"listing", {{"language", "en\r\nX-Evil: 1\x07"}}}}))),
            "invalid args `listing` for command `update_listing`: an address segment may not "
            "contain a control character");
  // Neither fake received any request from the refused calls.
  EXPECT_TRUE(notion.requests().empty());
  EXPECT_TRUE(google.requests().empty());
  // Other characters still go, percent-encoded as ever.
  EXPECT_EQ(core.call_with("notion_test_connection", Json{{"token", "t"}, {"pageId", "p q/\xc3\xa9"}}),
            (Json{{"ok", true}}));
  ASSERT_EQ(notion.requests().size(), 1u);
  // Space becomes %20, / becomes %2F and é, the UTF-8 bytes C3 A9, becomes %C3%A9, so the value
  // stays one segment.
  EXPECT_EQ(notion.requests()[0].target, "/v1/pages/p%20q%2F%C3%A9");
}

// ---- duplicate keys -----------------------------------------------------------------------------

struct DuplicateCase {
  // One key-file or token-reply variant with the errors each reader must give; empty errors mean
  // success.
  const char* what;
  std::string added;             // members put before the key file's own
  std::string token_reply;       // what the token endpoint answers; empty: the fake's own
  std::string auth_error;        // test_google_auth
  std::string info_error;        // read_service_account_info; empty: read
};

// A repeated client_email, project_id, token_uri or private_key fails both readers; a repeated
// access_token or expires_in in the token reply fails decoding; repeats of other keys, type or
// scope, are accepted.
TEST(HostileDuplicates, TheKeyFileAndTheTokenReplyRefuseARepeatedKey) {
  const std::vector<DuplicateCase> cases{
      {"a second client_email", R"("client_email":"other@example.com",)", "",
       "Invalid service account JSON: duplicate field `client_email`",
       "Invalid JSON: duplicate field `client_email`"},
      {"a second project_id", R"("project_id":"other",)", "",
       "Invalid service account JSON: duplicate field `project_id`",
       "Invalid JSON: duplicate field `project_id`"},
      {"a second token_uri", R"("token_uri":"http://127.0.0.1:1/token",)", "",
       "Invalid service account JSON: duplicate field `token_uri`",
       "Invalid JSON: duplicate field `token_uri`"},
      {"a second private_key", R"("private_key":"x",)", "",
       "Invalid service account JSON: duplicate field `private_key`",
       "Invalid JSON: duplicate field `private_key`"},
      {"two access_token keys", "", R"({"access_token":"a","access_token":"b","expires_in":3600})",
       "error decoding response body", ""},
      {"two expires_in keys", "", R"({"access_token":"a","expires_in":3600,"expires_in":99999})",
       "error decoding response body", ""},
      {"other keys may repeat", R"("type":"x","type":"y",)", R"({"access_token":"a","scope":1,"scope":2})", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::GoogleFake google;
    fakes::TempDir dir;
    std::string key_text = google.key_file_json();
    // Inserted right after the first brace, so the added members come before the file's own ones
    // of the same name.
    key_text.insert(key_text.find('{') + 1, c.added);
    // The scripted reply replaces the fake's own answer to POST /token.
    if (!c.token_reply.empty()) google.script("POST", "/token", fakes::respond(200, c.token_reply));
    Core core(google.endpoints());
    ASSERT_EQ(core.call_with("set_service_account_path", Json{{"path", dir.write("key.json", key_text).string()}}),
              kOkNull);
    auto auth = core.call("test_google_auth", "{}");
    if (c.auth_error.empty()) EXPECT_EQ(auth, (Json{{"ok", true}}));
    else EXPECT_EQ(error_of(auth), c.auth_error);
    // A token is cached exactly when authentication succeeded.
    EXPECT_EQ(core.state().cached_token.get().has_value(), c.auth_error.empty());
    auto info = core.call("read_service_account_info", "{}");
    // For the token-reply cases the key file is sound, so its info is read and names the fake's
    // client email.
    if (c.info_error.empty()) EXPECT_EQ(info["ok"]["clientEmail"], fakes::kTestClientEmail);
    else EXPECT_EQ(error_of(info), c.info_error);
  }
}

// ---- shapes and ranges of arguments -------------------------------------------------------------

TEST(HostileArguments, CommandsWithoutArgumentsRefuseNonObjectArguments) {
  // An array, a string, an integer and a boolean, each with the wording its refusal uses for that
  // kind.
  const std::vector<std::pair<std::string, std::string>> shapes{
      {"[1,2]", "sequence"}, {"\"x\"", "string \"x\""}, {"7", "integer `7`"}, {"true", "boolean `true`"}};
  Core core;
  for (const char* cmd : {"test_google_auth", "read_service_account_info", "check_connection_status"}) {
    for (const auto& [args, kind] : shapes) {
      EXPECT_EQ(error_of(core.call(cmd, args)), "invalid args for command `" + std::string(cmd) +
                                                    "`: invalid type: " + kind +
                                                    ", expected a map of named arguments")
          << cmd << " " << args;
    }
  }
  // No arguments, null or an object still run the command.
  EXPECT_EQ(core.call("check_connection_status", "null"),
            (Json{{"ok", {{"googlePlay", "unconfigured"}, {"googlePlayError", nullptr}}}}));
  // A message with no args member answers like one whose arguments hold an unrelated key, which is
  // ignored.
  EXPECT_EQ(core.post(R"({"key":")" + std::string(kKey) + R"(","cmd":"check_connection_status"})"),
            core.call("check_connection_status", R"({"x":1})"));
  // With {} the command runs and fails only on the unset key path.
  EXPECT_EQ(error_of(core.call("test_google_auth", "{}")), "Service account path not set");
}

struct FractionCase {
  std::string fraction;  // as written in the arguments
  std::string expected;  // the refusal after the invalid-args prefix; empty: sent
};

// Both ends are excluded: 0 and 1.0 are refused, as are -0.5, 2, 1e308 and -1e-300; the error
// keeps the number's JSON kind, integer for 2, floating point for 1.0, and prints 1e308 as 1e+308;
// null counts as absent.
TEST(HostileArguments, UserFractionMustLieBetweenZeroAndOne) {
  const std::vector<FractionCase> cases{
      {"-0.5", "invalid value: floating point `-0.5`, expected a fraction above 0 and below 1"},
      {"2", "invalid value: integer `2`, expected a fraction above 0 and below 1"},
      {"1e308", "invalid value: floating point `1e+308`, expected a fraction above 0 and below 1"},
      {"0", "invalid value: integer `0`, expected a fraction above 0 and below 1"},
      {"1.0", "invalid value: floating point `1.0`, expected a fraction above 0 and below 1"},
      {"-1e-300", "invalid value: floating point `-1e-300`, expected a fraction above 0 and below 1"},
      {"\"0.5\"", "invalid type: string \"0.5\", expected f64"},
      {"0.2", ""},
      {"0.999", ""},
      {"null", ""},
  };
  fakes::GoogleFake google;
  fakes::TempDir dir;
  Core core(google.endpoints());
  ASSERT_EQ(core.call_with("set_service_account_path", Json{{"path", dir.write("key.json", google.key_file_json()).string()}}),
            kOkNull);
  // versionCode is a string here; each case adds only userFraction.
  const std::string edit = R"({"packageName":"com.example.app","editId":"1","track":"beta","versionCode":"42")";
  std::size_t sent = 0;
  for (const auto& c : cases) {
    auto answer = core.call("update_track", edit + R"(,"userFraction":)" + c.fraction + "}");
    if (c.expected.empty()) {
      ++sent;
      // Accepted cases are counted; the fake's answer does not matter here.
      continue;  // sent to the fake, whose answer does not matter here
    }
    EXPECT_EQ(error_of(answer), "invalid args `userFraction` for command `update_track`: " + c.expected)
        << c.fraction;
  }
  std::size_t puts = 0;
  // The PUTs the fake saw are compared with the number of accepted cases, so refused fractions
  // sent none.
  for (const auto& request : google.play_requests()) puts += request.method == "PUT";
  EXPECT_EQ(puts, sent);
}

TEST(HostileArguments, AnImageUploadAbove15MiBIsRefusedBeforeSending) {
  fakes::GoogleFake google;
  fakes::TempDir dir;
  Core core(google.endpoints());
  ASSERT_EQ(core.call_with("set_service_account_path", Json{{"path", dir.write("key.json", google.key_file_json()).string()}}),
            kOkNull);
  // A real edit from the fake, whose id the uploads and the image list use.
  auto edit = core.call("create_edit", R"({"packageName":"com.example.app"})");
  ASSERT_TRUE(edit.contains("ok")) << edit.dump();
  const std::string id = edit["ok"]["id"].get<std::string>();
  auto upload = [&](const stdfs::path& file) {
    return core.call_with("upload_image", Json{{"packageName", "com.example.app"}, {"editId", id},
                                               {"imageType", "featureGraphic"}, {"filePath", file.string()},
                                               {"language", "en-US"}});
  };
  // 15 << 20 is 15,728,640 bytes, 15 MiB.
  const std::uint64_t kLimit = 15u << 20;
  const auto huge = dir.write("huge.png", "");
  // 2ull << 30 is 2,147,483,648 bytes.
  stdfs::resize_file(huge, 2ull << 30);  // sparse: 2 GiB that take no disk
  const auto just_over = dir.write("over.png", "");
  stdfs::resize_file(just_over, kLimit + 1);
  const auto at_limit = dir.write("limit.png", "");
  stdfs::resize_file(at_limit, kLimit);
  // Clears the edit creation from the fake's log, so only upload traffic is counted.
  google.clear_log();
  EXPECT_EQ(error_of(upload(huge)), "Cannot read image: the file is larger than 15 MiB");
  // One byte over is refused like 2 GiB, by size and before any request.
  EXPECT_EQ(error_of(upload(just_over)), "Cannot read image: the file is larger than 15 MiB");
  EXPECT_TRUE(google.play_requests().empty());
  // Exactly 15 MiB is accepted, so the cap includes its limit.
  EXPECT_EQ(upload(at_limit), kOkNull);
  ASSERT_EQ(google.images(id, "en-US", "featureGraphic").size(), 1u);
  // The whole file was sent: the stored image is kLimit bytes long.
  EXPECT_EQ(google.images(id, "en-US", "featureGraphic")[0].length, kLimit);
}

}  // namespace
}  // namespace kestrava
