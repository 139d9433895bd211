// 256 proxy_image calls at once through the real dispatcher and task runtime, against a loopback
// host that answers each request 500 ms after it arrived. With every command on a worker of its
// own the burst takes about one answer time; a fixed pool of N workers would take 256 / N of them.
// The host runs in a child process, so the resident figures are the core's alone.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "fakes/held_listener.h"
#include "fakes/peak_memory.h"
#include "main/dispatch.h"

namespace {

using namespace kestrava;
using namespace std::chrono_literals;

constexpr int kCalls = 256;
constexpr auto kAnswerAfter = 500ms;

// The host in a child process; the port comes back through a pipe, and closing the other pipe
// ends the child.
struct HostProcess {
  pid_t pid = -1;
  int port = 0;
  int keep_alive = -1;

  HostProcess() {
    int port_pipe[2], alive_pipe[2];
    if (pipe(port_pipe) != 0 || pipe(alive_pipe) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(port_pipe[0]);
      close(alive_pipe[1]);
      fakes::HeldListener host(fakes::answering_after(kAnswerAfter));
      int p = host.port();
      [[maybe_unused]] auto w = write(port_pipe[1], &p, sizeof p);
      char byte;
      [[maybe_unused]] auto r = read(alive_pipe[0], &byte, 1);  // returns when the parent closes
      _exit(0);
    }
    close(port_pipe[1]);
    close(alive_pipe[0]);
    keep_alive = alive_pipe[1];
    if (read(port_pipe[0], &port, sizeof port) != sizeof port) port = 0;
    close(port_pipe[0]);
  }
  ~HostProcess() {
    close(keep_alive);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

void BM_ProxyBurst(benchmark::State& state) {
  HostProcess host;
  if (host.port == 0) {
    state.SkipWithError("cannot start the host");
    return;
  }
  AppState app_state;
  Endpoints endpoints;
  CommandContext ctx{app_state, endpoints};
  const std::string base = "http://127.0.0.1:" + std::to_string(host.port) + "/image-";
  double worst_ms = 0, growth_mb = 0;
  unsigned peak_workers = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh runtime each round: the burst starts from the base workers, as after a quiet spell.
    auto runtime = std::make_unique<TaskRuntime>();
    fakes::reset_peak_memory();
    const long before_kb = fakes::status_kb("VmRSS");
    std::mutex mutex;
    std::condition_variable all_in;
    int answered = 0, failed = 0;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) {
      invoke_handler("proxy_image", Json{{"url", base + std::to_string(i) + ".png"}},
                     [&](CommandResult result) {
                       std::lock_guard lock(mutex);
                       ++answered;
                       if (!result) ++failed;
                       all_in.notify_all();
                     },
                     ctx, *runtime);
    }
    {
      std::unique_lock lock(mutex);
      all_in.wait(lock, [&] { return answered == kCalls; });
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    peak_workers = std::max(peak_workers, runtime->worker_count());
    growth_mb = std::max(growth_mb, (fakes::status_kb("VmHWM") - before_kb) / 1024.0);
    worst_ms = std::max(worst_ms, ms);
    if (failed != 0) state.SkipWithError("some proxy_image calls failed");
    runtime.reset();
    state.ResumeTiming();
  }
  state.counters["calls"] = kCalls;
  state.counters["worst_wall_ms"] = worst_ms;
  state.counters["limit_ms"] = 1.5 * static_cast<double>(kAnswerAfter.count());
  state.counters["workers"] = peak_workers;
  state.counters["peak_rss_growth_MB"] = growth_mb;
}
BENCHMARK(BM_ProxyBurst)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
