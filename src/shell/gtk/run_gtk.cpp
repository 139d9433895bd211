// Start-up of the application on GTK 3 and WebKitGTK: facilities, managed state, dispatcher,
// generated context, the window "main", then the event loop until the application exits.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include "main/app_identity.h"
#include "main/app_state.h"
#include "main/context.h"
#include "main/data_dirs.h"
#include "main/endpoints.h"
#include "main/open_file_limit.h"
#include "main/run.h"
#include "main/task_runtime.h"
#include "shell/executable.h"
#include "shell/facility_registry.h"
#include "shell/facility_slots.h"
#include "shell/gtk/app_view.h"
#include "shell/gtk/gtk_host.h"
#include "shell/ipc.h"

namespace kestrava {
namespace {

constexpr std::chrono::seconds kExitDeadline{5};

// Start-up has no recovery: the text goes to standard error and the logs, and the process ends
// at once without unwinding.
[[noreturn]] void fatal(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
  if (auto logger = spdlog::default_logger()) {
    logger->error("{}", text);
    logger->flush();
  }
  std::fflush(nullptr);
  std::abort();
}

gboolean on_quit_signal(gpointer host) {
  static_cast<gtk::GtkHost*>(host)->exit(0);
  return G_SOURCE_CONTINUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer host) {
  static_cast<gtk::GtkHost*>(host)->exit(0);
  return TRUE;  // the window goes when the exit path has read its state
}

bool automation_requested(int argc, char** argv) {
  if (!test_seams_enabled()) return false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--automation") == 0) return true;
  const char* server = std::getenv("WEBKIT_INSPECTOR_SERVER");
  return server != nullptr && *server != '\0';
}

}  // namespace

int run(int argc, char** argv) {
  const auto started = std::chrono::steady_clock::now();
  const auto limit_problem = raise_open_file_limit();
  // GTK takes its own options out of argv; a restart needs them all.
  std::vector<char*> original_argv(argv, argv + argc);
  original_argv.push_back(nullptr);
  // Read before anything can replace the file (an update), so a restart starts the new one.
  const std::filesystem::path executable = shell::installed_executable();

  // 1. The IPC bridge of this run.
  const std::string ipc_key = shell::random_ipc_key();

  auto endpoints = load_endpoints();
  if (endpoints.error) fatal(std::string(kRunFailure) + ": " + *endpoints.error);
  gtk::GtkHost host(endpoints.endpoints, data_dirs());
  const std::string bridge = shell::bridge_script(ipc_key, host.endpoints().gemini_base);

  // 2. The ten facilities, in their order (a second launch ends here, handing over).
  shell::FacilityRegistry facilities;
  shell::register_facilities(facilities, host);
  if (limit_problem) spdlog::warn("{}", *limit_problem);

  // 3. The managed state, all fields empty; 4. the dispatcher with its runtime.
  AppState state;
  TaskRuntime runtime;
  shell::IpcRouter router(facilities, CommandContext{state, host.endpoints()}, runtime, host);

  // 5. The generated context, off the main thread's stack.
  ContextInputs inputs{{bridge}, host.endpoints()};
  for (auto& script : facilities.page_scripts()) inputs.injected_scripts.push_back(std::move(script));
  auto context = build_on_thread(kContextStackBytes, [&inputs] { return generate_context(inputs); });
  if (!context) fatal(context.error());

  // 6. The window "main" with its view, then the event loop.
  g_set_prgname(std::string(identity::kSlug).c_str());
  g_set_application_name(context->product_name.c_str());
  if (!gtk_init_check(&argc, &argv)) fatal(kRunFailure);

  gtk::AppViewOptions options;
  options.scripts = inputs.injected_scripts;
  options.ipc_key = ipc_key;
  options.automation = automation_requested(argc, argv);
  options.developer_extras = test_seams_enabled();
  options.started = started;
  auto window = std::make_unique<gtk::MainWindow>(context->window);
  auto view = std::make_unique<gtk::AppView>(*context, router, host, host.dirs(), options);
  gtk_container_add(GTK_CONTAINER(window->gtk_window()), view->widget());
  host.attach(window.get(), view->view());
  g_signal_connect(window->gtk_window(), "delete-event", G_CALLBACK(on_delete), &host);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_quit_signal, &host);

  facilities.window_created(*window);
  view->load_start_page();
  window->show();
  spdlog::info("{} {} started", context->product_name, context->version);

  if (!host.quitting()) gtk_main();

  // Once the window has closed the process must go, whatever a facility's clean-up waits on: a
  // process left alive without a window would take every later launch's hand-over.
  std::thread([code = host.exit_code()] {
    std::this_thread::sleep_for(kExitDeadline);
    spdlog::error("exit did not finish within {} s; ending now",
                  std::chrono::duration_cast<std::chrono::seconds>(kExitDeadline).count());
    _exit(code);
  }).detach();

  // 7. Exiting: facilities write their state and let go of their resources while the window still
  // exists; commands still running are not waited for (their replies are dropped).
  facilities.exit();
  spdlog::info("{} exits", context->product_name);
  spdlog::default_logger()->flush();
  std::fflush(nullptr);
  if (host.restart_requested()) {
    execv(executable.empty() ? "/proc/self/exe" : executable.c_str(), original_argv.data());
    std::perror("restart");
  }
  _exit(host.exit_code());
}

}  // namespace kestrava
