// IPC round trip of the real shell: the embedded front end, the bridge, the router, the
// dispatcher and the task runtime, exactly as the application wires them. A script in the page
// awaits `get_track` (answered by the argument reader, so no network) 10,000 times in a row; the
// core notes when each call arrives, so the time between two arrivals is one whole round trip
// (reply to the page, promise settled, next call posted). performance.now() in the view is
// clamped to whole milliseconds, which is why the clock is the core's.
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "main/app_state.h"
#include "main/context.h"
#include "main/endpoints.h"
#include "main/task_runtime.h"
#include "shell/facility_registry.h"
#include "shell/gtk/app_view.h"
#include "shell/gtk/gtk_host.h"
#include "shell/ipc.h"

using namespace kestrava;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCalls = 10'000;

const char kLoop[] = R"JS(
document.addEventListener('DOMContentLoaded', async function () {
  const ipc = window.__KESTRAVA_IPC__;
  for (let i = 0; i < 200; i++) await ipc.invoke('get_track', {}).catch(() => {});  // warm-up
  await ipc.invoke('bench_start', {}).catch(() => {});
  for (let i = 0; i < 10000; i++) await ipc.invoke('get_track', {}).catch(() => {});
  await ipc.invoke('bench_end', {}).catch(() => {});
});
)JS";

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  auto endpoints = load_endpoints();
  gtk::GtkHost host(endpoints.endpoints, data_dirs());
  shell::FacilityRegistry facilities;
  AppState state;
  TaskRuntime runtime;
  shell::IpcRouter router(facilities, CommandContext{state, host.endpoints()}, runtime, host);

  std::vector<Clock::time_point> arrivals;
  arrivals.reserve(kCalls + 2);
  bool measuring = false;
  router.set_observer([&](std::string_view cmd) {
    auto now = Clock::now();
    if (cmd == "bench_start") {
      measuring = true;
      arrivals.push_back(now);
    } else if (cmd == "bench_end") {
      arrivals.push_back(now);
      measuring = false;
      std::vector<double> micros;
      for (std::size_t i = 1; i < arrivals.size(); ++i)
        micros.push_back(std::chrono::duration<double, std::micro>(arrivals[i] - arrivals[i - 1]).count());
      double total = std::chrono::duration<double, std::micro>(arrivals.back() - arrivals.front()).count();
      std::printf("ipc round trip over %zu calls: p50 %.1f us, p99 %.1f us, mean %.1f us\n",
                  micros.size(), percentile(micros, 0.50), percentile(micros, 0.99),
                  total / static_cast<double>(micros.size()));
      std::fflush(stdout);
      host.exit(0);
    } else if (measuring) {
      arrivals.push_back(now);
    }
  });

  const std::string key = shell::random_ipc_key();
  ContextInputs inputs{{shell::bridge_script(key, host.endpoints().gemini_base), kLoop}, host.endpoints()};
  auto context = build_on_thread(kContextStackBytes, [&inputs] { return generate_context(inputs); });
  if (!context) return 1;
  gtk::AppViewOptions options;
  options.scripts = inputs.injected_scripts;
  options.ipc_key = key;
  gtk::MainWindow window(context->window);
  gtk::AppView view(*context, router, host, host.dirs(), options);
  gtk_container_add(GTK_CONTAINER(window.gtk_window()), view.widget());
  host.attach(&window, view.view());
  view.load_start_page();
  window.show();
  gtk_main();
  std::fflush(nullptr);
  _exit(host.exit_code());
}
