// Replies of about 64 MiB of each kind the core reads whole (store images, records, listings,
// tokens, Notion pages, reviews) and track replies just under their cap, answered by a loopback
// host that builds them as it sends them. Each run is one kestrava-invoke process, so the figures
// are the command's own: its wall time and its peak resident size (from wait4). Point
// KESTRAVA_INVOKE at another build's kestrava-invoke to measure that build with the same replies.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/bulk_reply_host.h"
#include "fakes/fake_support.h"
#include "fakes/peak_memory.h"
#include "fakes/test_keys.h"
#include "net/http_client.h"

// run_invoke copies this process's environment into the child's.
extern char** environ;

namespace {

using namespace kestrava;

// Just under the 64 MiB every such reply could hold before it had a cap of its own;
// KESTRAVA_REPLY_BYTES sets another size (a build without the caps holds such a reply many times
// over: 16 MB keeps it within a shared machine's memory).
const std::size_t kReplyBytes = [] {
  // Read once, during static initialisation and before any benchmark is registered. The default of
  // 66,000,000 bytes is about 62.9 MiB, which stays under 64 MiB (67,108,864 bytes).
  const char* given = std::getenv("KESTRAVA_REPLY_BYTES");
  return given != nullptr ? static_cast<std::size_t>(std::strtoull(given, nullptr, 10)) : 66'000'000u;
}();
// Just under the track reply's 2 MiB.
constexpr std::size_t kTrackBytes = 2'080'000;

// Served on /token with no units and a size of 0, so the token exchange ahead of each command
// stays small next to the reply being measured.
constexpr const char* kTokenReply = R"({"access_token":"bench-token","expires_in":3600,"token_type":"Bearer"})";
// Left open on purpose: each command appends its own fields and the closing brace, as in
// "get_details " + kEdit + "}".
const std::string kEdit = R"({"packageName":"com.example.app","editId":"e1")";

// One measured command: the route its reply is served on, the reply itself, and the input line
// sent to kestrava-invoke.
struct Kind {
  const char* route;
  fakes::BulkReply reply;
  std::string command;  // the line after set_service_account_path
};

// KESTRAVA_INVOKE wins when set; otherwise the kestrava-invoke in the directory given by
// KST_BINARY_DIR is used.
std::string invoke_path() {
  if (const char* given = std::getenv("KESTRAVA_INVOKE")) return given;
  return std::string(KST_BINARY_DIR) + "/kestrava-invoke";
}

// One child's figures. A failed spawn leaves every field at zero, and measure treats peak_kb == 0
// as a run that did not happen.
struct Run {
  double seconds = 0;
  long peak_kb = 0;
  std::uintmax_t answer_bytes = 0;
  std::string answer_start;
};

// Writes the endpoints and input files into dir, runs kestrava-invoke on them, and waits with
// wait4. Only the child's figures are taken, so this process's own memory does not count.
Run run_invoke(const fakes::TempDir& dir, const std::string& endpoints, const std::string& input) {
  const auto endpoints_file = dir.write("endpoints.json", endpoints);
  const auto input_file = dir.write("input.txt", input);
  const auto output_file = dir.file("output.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin comes from the input lines, stdout goes to output.txt for reading back, and stderr is
  // discarded.
  posix_spawn_file_actions_addopen(&actions, 0, input_file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The child's KESTRAVA_ENDPOINTS is placed first and any inherited one is dropped, so it sees
  // exactly one value, pointing at the temporary file. rfind(prefix, 0) == 0 is a prefix test.
  const std::string variable = "KESTRAVA_ENDPOINTS=" + endpoints_file.string();
  std::vector<char*> env;
  env.push_back(const_cast<char*>(variable.c_str()));
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string_view(*e).rfind("KESTRAVA_ENDPOINTS=", 0) != 0) env.push_back(*e);
  env.push_back(nullptr);
  const std::string program = invoke_path();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  Run run;
  // The clock starts before the spawn, so process start-up counts in the command's wall time.
  const auto started = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv, env.data()) != 0) return run;
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  posix_spawn_file_actions_destroy(&actions);
  // ru_maxrss is the child's peak resident size, in kilobytes on Linux.
  run.peak_kb = usage.ru_maxrss;
  run.answer_bytes = std::filesystem::file_size(output_file);
  std::ifstream out(output_file);
  std::string line;
  // The first output line answers set_service_account_path. The second is the command's answer,
  // and its first 100 characters become the label.
  std::getline(out, line);  // set_service_account_path
  std::getline(out, line);
  run.answer_start = line.substr(0, 100);
  return run;
}

// One host serves both the token exchange and the kind's reply. The key file's token URL and the
// Play and Notion bases in the endpoints all point at it, so the child never leaves loopback. The
// reported time is the child's wall time.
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
    // Keeps the run with the highest peak, whose answer size and label are then reported. Each
    // benchmark is registered with one iteration.
    if (run.peak_kb > worst.peak_kb) worst = run;
  }
  state.counters["reply_MB"] = static_cast<double>(kind.reply.size()) / 1e6;
  // Converts kilobytes to decimal megabytes, for example 65,536 kB × 1024 / 1e6 ≈ 67.1 MB.
  state.counters["peak_rss_MB"] = static_cast<double>(worst.peak_kb) * 1024 / 1e6;
  state.counters["answer_MB"] = static_cast<double>(worst.answer_bytes) / 1e6;
  state.SetLabel(worst.answer_start);
}

// Head, then comma-separated copies of unit, then tail, to about `bytes` in total. A unit of "1"
// grows a padding array of ones.
fakes::BulkReply padded(std::string head, std::string unit, std::string tail, std::size_t bytes = kReplyBytes) {
  return fakes::bulk_reply(std::move(head), std::move(unit), ",", std::move(tail), bytes);
}

// Static, so each Kind outlives registration; the registered lambdas hold references to these
// elements. The two fetch_reviews kinds share a reply and differ only in maxResults.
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

// Registers one benchmark per kind at static initialisation, named BM_CappedReply/<name>. Manual
// time is used because the measured time is the child's, passed in through SetIterationTime.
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

// ---- what a reply holds besides its body, in this process -------------------------------------

// One loopback connection answered with `head`, then `unit` until `limit` bytes are out or the
// client has gone; the counter says how far it got.
class EndlessHost {
 public:
  // Binding to port 0 lets the kernel choose a free loopback port, which getsockname reads back.
  // The thread accepts one connection, takes one recv of the request without parsing it, then
  // streams the reply.
  EndlessHost(std::string head, std::string unit, std::size_t limit) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 4);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, head = std::move(head), unit = std::move(unit), limit] {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      char request[4096];
      (void)::recv(fd, request, sizeof request, 0);
      auto out = [&](std::string_view bytes) {
        while (!bytes.empty()) {
          // MSG_NOSIGNAL turns a write to a closed client into an error return instead of SIGPIPE,
          // and that error ends the loop.
          const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
          if (n <= 0) return false;
          // Atomic because sent() is read from the benchmark thread while this thread may still be
          // sending.
          sent_ += static_cast<std::size_t>(n);
          bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
      };
      // The limit is checked before each unit, so the total can pass it by less than one unit.
      if (out(head))
        while (sent_ < limit && out(unit)) {
        }
      ::close(fd);
    });
  }
  // Shutting down the listener makes an accept4 still waiting for a client return, so join cannot
  // hang when no request came.
  ~EndlessHost() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/a"; }
  std::size_t sent() const { return sent_.load(); }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

// A reply for EndlessHost: head once, then unit repeated until limit bytes have gone out.
struct Outside {
  std::string head;
  std::string unit;
  std::size_t limit;
};

// Trailer lines after a one-byte chunked body (32 MiB of them), and a followed redirect whose
// chunked body runs to 256 MiB: what the host got out, the peak resident growth, the answer.
void BM_ReplyOutsideTheBody(benchmark::State& state, const Outside& reply) {
  std::size_t sent = 0;
  long peak_kb = 0;
  std::string answer;
  for (auto _ : state) {
    // A new host each iteration, since each one answers a single connection.
    EndlessHost host(reply.head, reply.unit, reply.limit);
    fakes::reset_peak_memory();
    const long before_kb = fakes::status_kb("VmRSS");
    net::HttpRequest request;
    request.url = host.url();
    const auto result = net::send(request);
    peak_kb = std::max(peak_kb, fakes::status_kb("VmHWM") - before_kb);
    // The transport error's detail if the send failed; otherwise the body error, or "read whole".
    answer = !result ? result.error().detail : result->body_error.value_or("read whole");
    sent = host.sent();
  }
  state.counters["host_sent_MB"] = static_cast<double>(sent) / 1e6;
  state.counters["peak_growth_MB"] = static_cast<double>(peak_kb) * 1024 / 1e6;
  state.SetLabel(answer);
}

// The head already ends the chunked body, with one byte "a" and the zero-size chunk, so every line
// after it is a trailer. The limit 32u << 20 is 33,554,432 bytes.
const Outside kTrailers = [] {
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "X-T" + std::to_string(i) + ": 0123456789\r\n";
  return Outside{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n", lines, 32u << 20};
}();
// Each unit is one 0x4000 = 16,384-byte chunk plus 8 framing bytes. The limit 256u << 20 =
// 268,435,456 bytes is about 16,376 chunks, all in the body of a 302 that points to /b.
const Outside kRedirect{"HTTP/1.1 302 Found\r\nLocation: /b\r\nTransfer-Encoding: chunked\r\n\r\n",
                        "4000\r\n" + std::string(0x4000, 'a') + "\r\n", 256u << 20};
// BENCHMARK_CAPTURE passes the Outside as the benchmark's second argument; each case runs once.
BENCHMARK_CAPTURE(BM_ReplyOutsideTheBody, trailers, kTrailers)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReplyOutsideTheBody, redirect_body, kRedirect)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
