// The task runtime under load: commands never wait for each other, however many exchanges hang,
// and a command that waits between attempts holds no worker meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "fakes/google_session.h"
#include "fakes/held_listener.h"
#include "fakes/notion_fake.h"
#include "fakes/zip_fixture.h"
#include "main/dispatch.h"

namespace kestrava {
namespace {

using namespace std::chrono_literals;

// The answer of one dispatched command, waited for with a generous limit.
struct Pending {
  std::shared_ptr<std::promise<CommandResult>> promise = std::make_shared<std::promise<CommandResult>>();
  std::future<CommandResult> future = promise->get_future();
  Reply reply() {
    return [p = promise](CommandResult result) { p->set_value(std::move(result)); };
  }
  bool ready_within(std::chrono::milliseconds limit) {
    return future.wait_for(limit) == std::future_status::ready;
  }
};

template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(TaskRuntime, AddsAWorkerWhenAllAreBusyAndRetiresIdleExtras) {
  TaskRuntime runtime(1, 50ms);
  EXPECT_EQ(runtime.worker_count(), 1u);
  std::latch release(1);
  std::atomic<int> started = 0, finished = 0;
  for (int i = 0; i < 6; ++i) {
    runtime.spawn([&] {
      ++started;
      release.wait();
      ++finished;
    });
  }
  // Every blocked task got its own worker; none waits behind another.
  ASSERT_TRUE(eventually([&] { return started == 6; }));
  EXPECT_EQ(runtime.worker_count(), 6u);
  EXPECT_EQ(runtime.busy_workers(), 6u);
  release.count_down();
  ASSERT_TRUE(eventually([&] { return finished == 6; }));
  // The extras leave after their idle spell; the base worker stays and still serves.
  ASSERT_TRUE(eventually([&] { return runtime.worker_count() == 1u; }));
  std::promise<std::thread::id> ran;
  runtime.spawn([&] { ran.set_value(std::this_thread::get_id()); });
  auto id = ran.get_future();
  ASSERT_EQ(id.wait_for(10s), std::future_status::ready);
  EXPECT_NE(id.get(), std::this_thread::get_id());
}

TEST(TaskRuntime, TimersRunTheirTaskLaterWithoutHoldingAWorker) {
  TaskRuntime runtime(1);
  std::promise<void> fired;
  const auto start = std::chrono::steady_clock::now();
  runtime.spawn_after(200ms, [&] { fired.set_value(); });
  EXPECT_EQ(runtime.pending_timers(), 1u);
  EXPECT_TRUE(eventually([&] { return runtime.busy_workers() == 0u; }));
  auto done = fired.get_future();
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_EQ(runtime.pending_timers(), 0u);
}

// 64 exchanges hang on a host that accepts and never answers; unrelated commands still answer.
TEST(TaskRuntime, SixtyFourSilentExchangesHoldUpNoOtherCommand) {
  fakes::GoogleSession session;
  fakes::TempDir dir;
  const auto bundle = dir.file("app.aab");
  fixtures::write_zip_file(bundle, {fixtures::zip_entry("base/manifest/AndroidManifest.xml",
                                                        "<manifest package=\"com.held\">\n")});
  TaskRuntime runtime(2);
  // Declared after the runtime, so it closes the held connections first and the runtime's
  // workers can end.
  fakes::HeldListener silent;
  CommandContext ctx{session.state, session.endpoints};

  std::vector<Pending> held(64);
  for (std::size_t i = 0; i < held.size(); ++i) {
    ASSERT_TRUE(invoke_handler("proxy_image",
                               Json{{"url", silent.url("/image-" + std::to_string(i) + ".png")}},
                               held[i].reply(), ctx, runtime));
  }
  ASSERT_TRUE(silent.wait_for_requests(64, 60s)) << silent.requests() << " requests arrived";

  Pending status, analysis;
  ASSERT_TRUE(invoke_handler("check_connection_status", Json::object(), status.reply(), ctx, runtime));
  ASSERT_TRUE(invoke_handler("analyze_aab", Json{{"aabPath", bundle.string()}}, analysis.reply(),
                             ctx, runtime));
  ASSERT_TRUE(status.ready_within(30s));
  ASSERT_TRUE(analysis.ready_within(30s));
  const auto connection = status.future.get();
  ASSERT_TRUE(connection) << connection.error();
  EXPECT_EQ(connection->dump(), R"({"googlePlay":"connected","googlePlayError":null})");
  const auto record = analysis.future.get();
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ((*record)["packageName"], "com.held");

  // The held exchanges are still waiting: nothing answered them.
  for (auto& pending : held) EXPECT_FALSE(pending.ready_within(0ms));
  EXPECT_GE(runtime.worker_count(), 64u);
}

// A Notion 503, 503, 200 run: during both waits the command holds no worker, even on a runtime
// of one base worker.
TEST(TaskRuntime, NotionRetryWaitsHoldNoWorker) {
  fakes::NotionFake notion;
  notion.answer_json(503, "unavailable");
  notion.answer_json(503, "unavailable");
  notion.answer_json(200, R"({"id":"p","url":"https://notion.test/p"})");
  Endpoints endpoints;
  endpoints.notion_base = notion.notion_base();
  AppState state;
  CommandContext ctx{state, endpoints};
  TaskRuntime runtime(1);

  Pending created;
  ASSERT_TRUE(invoke_handler(
      "notion_create_page", Json{{"token", "secret"}, {"parentPageId", "parent"}, {"title", "T"}},
      created.reply(), ctx, runtime));
  // Watch the runtime while the command runs: a wait is a pending timer with no busy worker.
  std::set<std::size_t> idle_waits_after;  // request counts at which such a wait was seen
  while (!created.ready_within(1ms)) {
    const std::size_t requests = notion.request_count();
    if (runtime.pending_timers() == 1u && runtime.busy_workers() == 0u &&
        notion.request_count() == requests)
      idle_waits_after.insert(requests);
  }
  const auto result = created.future.get();
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->dump(), R"({"pageId":"p","url":"https://notion.test/p"})");
  EXPECT_EQ(notion.request_count(), 3u);
  EXPECT_EQ(idle_waits_after, (std::set<std::size_t>{1u, 2u}));
}

}  // namespace
}  // namespace kestrava
