/*
 * Tests the IPC layer end to end: how bridge messages are parsed and checked against a per-run
 * key, how replies and keys are formatted, how the bridge script is built, and how IpcRouter
 * dispatches commands. FakeHost plays the main thread: post() queues each task with the id of the
 * thread that posted it, and drain() later runs them on the test thread. With that, the routing
 * tests can show that a command runs on a runtime worker and that its reply arrives only through
 * the main thread's queue, never inline.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "shell/ipc.h"

namespace kestrava::shell {
namespace {

// A main thread of its own: post() queues, drain() runs the queue on the test's thread.
class FakeHost final : public Host {
 public:
  void post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    // Keeping the posting thread's id lets a test tell whether a reply was posted from a worker or
    // from the test thread itself.
    tasks_.push_back({std::move(task), std::this_thread::get_id()});
    ready_.notify_all();
  }
  // The delay is ignored, so delayed tasks queue like immediate ones and count toward drain().
  void post_after(std::chrono::milliseconds, std::function<void()> task) override { post(std::move(task)); }
  Window* window(std::string_view) override { return nullptr; }
  void emit(std::string_view, Json) override {}
  void exit(int) override {}
  void restart() override {}
  const Endpoints& endpoints() const override { return endpoints_; }
  const DataDirs& dirs() const override { return dirs_; }

  // Waits until `count` tasks were posted, then runs them all here.
  std::vector<std::thread::id> drain(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The wait is bounded, so a post that never comes fails the test instead of hanging it; after
    // a timeout, whatever was queued still runs, possibly fewer than `count`.
    ready_.wait_for(lock, std::chrono::seconds(10), [&] { return tasks_.size() >= count; });
    auto tasks = std::move(tasks_);
    tasks_.clear();
    // Tasks are moved out and the lock released before running them, because a task that posts
    // again would otherwise block on the non-recursive mutex_.
    lock.unlock();
    std::vector<std::thread::id> posted_from;
    for (auto& [task, from] : tasks) {
      task();
      posted_from.push_back(from);
    }
    return posted_from;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::pair<std::function<void()>, std::thread::id>> tasks_;
  Endpoints endpoints_;
  DataDirs dirs_;
};

TEST(IpcMessages, AcceptOnlyThisRunsBridge) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  auto ok = parse_ipc_message(R"({"key":"0123456789abcdef0123456789abcdef","cmd":"get_track","args":{"a":1}})", key);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->cmd, "get_track");
  EXPECT_EQ(ok->args, Json({{"a", 1}}));
  // Arguments of another shape are kept, so the command's reader can name the type problem.
  auto listed = parse_ipc_message(R"({"key":"0123456789abcdef0123456789abcdef","cmd":"x","args":[1]})", key);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->args, Json::array({1}));
  // A null args value becomes an empty object rather than a refusal.
  auto no_args = parse_ipc_message(R"({"key":"0123456789abcdef0123456789abcdef","cmd":"x","args":null})", key);
  ASSERT_TRUE(no_args);
  EXPECT_EQ(no_args->args, Json::object());
  // Refused, in order: a wrong key, no key, no cmd, a non-string cmd, text that is not JSON, an
  // array, and empty input.
  for (const char* refused :
       {R"({"key":"ffff","cmd":"get_track","args":{}})", R"({"cmd":"get_track","args":{}})",
        R"({"key":"0123456789abcdef0123456789abcdef","args":{}})",
        R"({"key":"0123456789abcdef0123456789abcdef","cmd":5})", "not json", "[]", ""}) {
    EXPECT_FALSE(parse_ipc_message(refused, key)) << refused;
  }
}

TEST(IpcMessages, RepliesAndKeys) {
  EXPECT_EQ(reply_text(Json{{"a", 1}}), R"({"ok":{"a":1}})");
  EXPECT_EQ(reply_text(Json(nullptr)), R"({"ok":null})");
  EXPECT_EQ(reply_text(fail("Command x not found")), R"({"error":"Command x not found"})");
  EXPECT_EQ(reply_text(fail("bad \xff byte")), "{\"error\":\"bad \xEF\xBF\xBD byte\"}");
  auto a = random_ipc_key(), b = random_ipc_key();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(IpcMessages, TheBridgeScriptCarriesKeyAndGeminiBase) {
  auto script = bridge_script("k3y", "http://127.0.0.1:9/\"x");
  EXPECT_NE(script.find("var key = \"k3y\";"), std::string::npos);
  EXPECT_NE(script.find("'__KESTRAVA_IPC__'"), std::string::npos);
  EXPECT_NE(script.find("'__KESTRAVA_GEMINI_BASE__'"), std::string::npos);
  // The quote inside the base must appear escaped in a JSON string literal, so it cannot end the
  // script's string early.
  EXPECT_NE(script.find(R"("http://127.0.0.1:9/\"x")"), std::string::npos);
  EXPECT_EQ(event_script("drag-drop", Json{{"type", "over"}}),
            "window.__KESTRAVA_IPC__ && window.__KESTRAVA_IPC__.__emit(\"drag-drop\", {\"type\":\"over\"});");
}

class IpcRouting : public ::testing::Test {
 protected:
  AppState state;
  Endpoints endpoints;
  TaskRuntime runtime{2};
  FakeHost host;
  FacilityRegistry facilities;
  // Declared last because members are initialised in declaration order, so everything the router
  // refers to already exists.
  IpcRouter router{facilities, CommandContext{state, endpoints}, runtime, host};

  std::optional<CommandResult> call(std::string cmd, Json args) {
    std::optional<CommandResult> answer;
    router.route(std::move(cmd), std::move(args), [&answer](CommandResult r) { answer = std::move(r); });
    // Proves the callback is deferred: route() must not answer before the queued task is drained.
    EXPECT_FALSE(answer) << "a reply must come through the main thread's queue";
    host.drain(1);
    return answer;
  }
};

TEST_F(IpcRouting, OwnCommandsRunOnTheRuntimeAndAnswerOnTheMainThread) {
  std::optional<CommandResult> answer;
  router.route("get_track", Json::object(), [&answer](CommandResult r) { answer = std::move(r); });
  auto posted_from = host.drain(1);
  ASSERT_TRUE(answer);
  // Empty arguments reach the command itself, which names the first required key it lacks.
  EXPECT_EQ(answer->error(), "command get_track missing required key packageName");
  ASSERT_EQ(posted_from.size(), 1u);
  EXPECT_NE(posted_from[0], std::this_thread::get_id()) << "the command ran on a worker";
}

TEST_F(IpcRouting, UnknownNamesAndFacilityCallsGetTheBridgeTexts) {
  EXPECT_EQ(call("get_tracks", Json::object())->error(), "Command get_tracks not found");
  // Command names match case-sensitively.
  EXPECT_EQ(call("Get_track", Json::object())->error(), "Command Get_track not found");
  EXPECT_EQ(call("plugin:sql|load", Json{{"db", "sqlite:kestrava.db"}})->error(),
            "Command plugin:sql|load not allowed by ACL");
}

TEST_F(IpcRouting, ArgumentsReachTheCommand) {
  auto answer = call("update_track", Json{{"packageName", "a"}, {"editId", "e"}, {"track", "t"}, {"versionCode", 42}});
  ASSERT_TRUE(answer);
  // rfind at position 0 is a prefix check; the rest of the text comes from the argument reader and
  // is not pinned.
  EXPECT_EQ(answer->error().rfind("invalid args `versionCode` for command `update_track`: ", 0), 0u)
      << answer->error();
}

}  // namespace
}  // namespace kestrava::shell
