// Replies of about 64 MiB of each kind the core reads whole (store images, records, listings,
// tokens, Notion pages, reviews) and track replies just under their cap, answered by a loopback
// host that builds them as it sends them. Each run is one kestrava-invoke process, so the figures
// are the command's own: its wall time and its peak resident size (from wait4). Point
// KESTRAVA_INVOKE at another build's kestrava-invoke to measure that build with the same replies.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/bulk_reply_host.h"
#include "fakes/fake_support.h"
#include "fakes/test_keys.h"

extern char** environ;

namespace {

using namespace kestrava;

// Just under the 64 MiB every such reply could hold before it had a cap of its own;
// KESTRAVA_REPLY_BYTES sets another size (a build without the caps holds such a reply many times
// over: 16 MB keeps it within a shared machine's memory).
const std::size_t kReplyBytes = [] {
  const char* given = std::getenv("KESTRAVA_REPLY_BYTES");
  return given != nullptr ? static_cast<std::size_t>(std::strtoull(given, nullptr, 10)) : 66'000'000u;
}();
// Just under the track reply's 2 MiB.
constexpr std::size_t kTrackBytes = 2'080'000;

constexpr const char* kTokenReply = R"({"access_token":"bench-token","expires_in":3600,"token_type":"Bearer"})";
const std::string kEdit = R"({"packageName":"com.example.app","editId":"e1")";

struct Kind {
  const char* route;
  fakes::BulkReply reply;
  std::string command;  // the line after set_service_account_path
};

std::string invoke_path() {
  if (const char* given = std::getenv("KESTRAVA_INVOKE")) return given;
  return std::string(KST_BINARY_DIR) + "/kestrava-invoke";
}

struct Run {
  double seconds = 0;
  long peak_kb = 0;
  std::uintmax_t answer_bytes = 0;
  std::string answer_start;
};

Run run_invoke(const fakes::TempDir& dir, const std::string& endpoints, const std::string& input) {
  const auto endpoints_file = dir.write("endpoints.json", endpoints);
  const auto input_file = dir.write("input.txt", input);
  const auto output_file = dir.file("output.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string variable = "KESTRAVA_ENDPOINTS=" + endpoints_file.string();
  std::vector<char*> env;
  env.push_back(const_cast<char*>(variable.c_str()));
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).rfind("KESTRAVA_ENDPOINTS=", 0) != 0) env.push_back(*e);
  env.push_back(nullptr);
  const std::string program = invoke_path();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  Run run;
  const auto started = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv, env.data()) != 0) return run;
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  posix_spawn_file_actions_destroy(&actions);
  run.peak_kb = usage.ru_maxrss;
  run.answer_bytes = std::filesystem::file_size(output_file);
  std::ifstream out(output_file);
  std::string line;
  std::getline(out, line);  // set_service_account_path
  std::getline(out, line);
  run.answer_start = line.substr(0, 100);
  return run;
}

void measure(benchmark::State& state, const Kind& kind) {
  fakes::BulkReplyHost host;
  fakes::TempDir dir;
  host.route("/token", fakes::bulk_reply(kTokenReply, "", "", "", 0));
  host.route(kind.route, kind.reply);
  const std::string key = dir.write("key.json", fakes::service_account_json(host.base_url() + "/token")).string();
  const std::string endpoints = R"({"playApiBase":")" + host.base_url() +
                                R"(/androidpublisher/v3/applications","notionBase":")" + host.base_url() + R"(/v1"})";
  const std::string input = "set_service_account_path {\"path\":\"" + key + "\"}\n" + kind.command + "\n";
  Run worst;
  for (auto _ : state) {
    const Run run = run_invoke(dir, endpoints, input);
    state.SetIterationTime(run.seconds);
    if (run.peak_kb == 0) state.SkipWithError("kestrava-invoke did not run");
    if (run.peak_kb > worst.peak_kb) worst = run;
  }
  state.counters["reply_MB"] = static_cast<double>(kind.reply.size()) / 1e6;
  state.counters["peak_rss_MB"] = static_cast<double>(worst.peak_kb) * 1024 / 1e6;
  state.counters["answer_MB"] = static_cast<double>(worst.answer_bytes) / 1e6;
  state.SetLabel(worst.answer_start);
}

fakes::BulkReply padded(std::string head, std::string unit, std::string tail, std::size_t bytes = kReplyBytes) {
  return fakes::bulk_reply(std::move(head), std::move(unit), ",", std::move(tail), bytes);
}

const std::vector<std::pair<std::string, Kind>>& kinds() {
  static const std::vector<std::pair<std::string, Kind>> all{
      {"list_images", {"/listings/en-US/icon", padded(R"({"images":[)", R"({"id":"1","url":"u"})", "]}"),
                       "list_images " + kEdit + R"(,"imageType":"icon","language":"en-US"})"}},
      {"create_edit", {"/edits HTTP", padded(R"({"id":"e1","padding":[)", "1", "]}"),
                       R"(create_edit {"packageName":"com.example.app"})"}},
      {"get_listing", {"/listings/en-US HTTP", padded(R"({"language":"en-US","padding":[)", "1", "]}"),
                       "get_listing " + kEdit + R"(,"language":"en-US"})"}},
      {"get_details", {"/details HTTP", padded(R"({"contactEmail":"a@b.c","padding":[)", "1", "]}"),
                       "get_details " + kEdit + "}"}},
      {"token", {"/token", padded(R"({"access_token":"t","expires_in":3600,"padding":[)", "1", "]}"),
                 "test_google_auth"}},
      {"notion_create_page", {"/v1/pages", padded(R"({"id":"p","url":"u","padding":[)", "1", "]}"),
                              R"(notion_create_page {"token":"t","parentPageId":"p","title":"T"})"}},
      {"fetch_reviews_5", {"/reviews", padded(R"({"reviews":[)", R"({"comments":[{"userComment":{"text":"t"}}]})", "]}"),
                           R"(fetch_reviews {"packageName":"com.example.app","maxResults":5})"}},
      {"fetch_reviews_100", {"/reviews", padded(R"({"reviews":[)", R"({"comments":[{"userComment":{"text":"t"}}]})", "]}"),
                             R"(fetch_reviews {"packageName":"com.example.app","maxResults":100})"}},
      {"get_track_2MB", {"/tracks/production", padded(R"({"track":"production","releases":[{"versionCodes":[)", R"("7")", "]}]}", kTrackBytes),
                         "get_track " + kEdit + R"(,"track":"production"})"}},
      {"update_track_2MB", {"/tracks/production", padded(R"({"track":"production","releases":[{"versionCodes":[)", R"("7")", "]}]}", kTrackBytes),
                            "update_track " + kEdit + R"(,"track":"production","versionCode":"7"})"}},
      {"get_track_66MB", {"/tracks/production", padded(R"({"track":"production","releases":[{"versionCodes":[)", R"("7")", "]}]}"),
                          "get_track " + kEdit + R"(,"track":"production"})"}},
  };
  return all;
}

[[maybe_unused]] const bool registered = [] {
  for (const auto& [name, kind] : kinds()) {
    benchmark::RegisterBenchmark(("BM_CappedReply/" + name).c_str(),
                                 [&kind](benchmark::State& state) { measure(state, kind); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
