// Hostile and odd replies from the hosts the core talks to, and hostile neighbours on the same
// machine, case by case with the clear text each must get: a token endpoint that redirects, Notion
// refusals whose bodies read like transient trouble, an interim reply head and then silence, a
// store page over the body cap or broken off, a details page whose values run for megabytes,
// endless trailers after a body and endless bodies of redirects, a bundle cut while it uploads,
// many silent hosts at once under a low descriptor limit, and a launch that trickles its
// hand-over.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connections/access_token.h"
#include "connections/notion_api.h"
#include "fakes/bulk_reply_host.h"
#include "fakes/cost.h"
#include "fakes/fake_support.h"
#include "fakes/google_fake.h"
#include "fakes/google_session.h"
#include "fakes/held_listener.h"
#include "fakes/notion_fake.h"
#include "fakes/peak_memory.h"
#include "fakes/running_instance.h"
#include "fakes/scripted_http_server.h"
#include "main/app_state.h"
#include "main/commands.h"
#include "main/dispatch.h"
#include "net/http_client.h"
#include "publishing/play_texts.h"
#include "shell/facilities/single_instance/single_instance.h"
#include "storepages/store_text.h"

namespace kestrava {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// Every answer below comes within the short limits set here, in a few seconds at most on a quiet
// machine; a call still pending after this long is hanging, however busy the machine is.
constexpr auto kAnswerWithin = 120s;

template <typename F>
auto within_limit(F&& call) -> std::optional<decltype(call())> {
  auto answer = std::async(std::launch::async, std::forward<F>(call));
  if (answer.wait_for(kAnswerWithin) != std::future_status::ready) {
    ADD_FAILURE() << "no answer within " << kAnswerWithin.count() << " s";
    answer.wait();  // the limits below end it; the test has failed already
    return std::nullopt;
  }
  return answer.get();
}

std::string error_of(const CommandResult& result) {
  return result ? "(ok) " + result->dump() : result.error();
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// A loopback listener that hands each connection to the test's own script, for replies no HTTP
// server library writes (an interim head and then nothing, a body read at the test's pace). Each
// connection's script runs on a thread of its own; the destructor shuts every connection down
// and waits for the scripts.
class RawServer {
 public:
  // Reads from `fd` return 0 once the server stops.
  using Script = std::function<void(int fd)>;

  explicit RawServer(Script script) : script_(std::move(script)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 64) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~RawServer() {
    stopping_ = true;
    acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& thread : scripts_) thread.join();
    for (int fd : connections_) ::close(fd);
    ::close(listen_fd_);
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Reads up to the end of the request head; the head and whatever body bytes came with it.
  static std::string read_head(int fd) {
    std::string data;
    char buffer[4096];
    while (data.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      data.append(buffer, static_cast<std::size_t>(got));
    }
    return data;
  }
  // Reads and drops everything until the peer or the server ends the connection; calls
  // `progress` with the running count.
  static void drain(int fd, const std::function<void(std::size_t)>& progress = {}) {
    char buffer[16384];
    std::size_t total = 0;
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
      total += static_cast<std::size_t>(got);
      if (progress) progress(total);
    }
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      pollfd wait{listen_fd_, POLLIN, 0};
      if (::poll(&wait, 1, 20) <= 0) continue;
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      connections_.push_back(fd);
      scripts_.emplace_back([this, fd] { script_(fd); });
    }
  }

  Script script_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> connections_;
  std::vector<std::thread> scripts_;
};

// Short connect and no-progress limits for the whole process while a test runs.
class ShortLimits {
 public:
  explicit ShortLimits(std::chrono::milliseconds stall = 400ms) : saved_(net::transfer_limits()) {
    net::set_transfer_limits({2000ms, stall});
  }
  ~ShortLimits() { net::set_transfer_limits(saved_); }

 private:
  net::TransferLimits saved_;
};

// Runs own commands by name on the calling thread, with a token already cached so the Play
// commands go straight to their request.
class Commands {
 public:
  explicit Commands(Endpoints endpoints) : endpoints_(std::move(endpoints)) {
    state_.cached_token.set("cached-token");
    state_.token_expires_at.set(google::unix_now() + 3600);
  }
  std::optional<CommandResult> run(const std::string& name, const Json& args) {
    return within_limit([&] {
      CommandContext ctx{state_, endpoints_};
      return run_command(*match_command(name), name, args, ctx);
    });
  }

 private:
  AppState state_;
  Endpoints endpoints_;
};

// ---- the token request ------------------------------------------------------------------------

TEST(HostileTokenReplies, ARedirectIsARefusalAndTheAssertionGoesNowhereElse) {
  struct Case {
    int status;
    const char* body;
    const char* detail;  // after "Token exchange failed: "
  };
  const Case cases[] = {{307, "moved for now", "moved for now"},
                        {308, "moved for good", "moved for good"},
                        {302, "found", "found"},
                        {302, "", "HTTP 302 with an empty body"},
                        {301, "", "HTTP 301 with an empty body"}};
  for (const auto& c : cases) {
    fakes::GoogleFake token_host;
    fakes::ScriptedHttpServer elsewhere;  // another host: another port on loopback
    fakes::ScriptedReply redirect = fakes::respond(c.status, c.body, "text/plain");
    redirect.headers = {{"Location", elsewhere.base_url() + "/token"}};
    token_host.script("POST", "/token", redirect, -1);
    fakes::TempDir dir;
    AppState state;
    state.service_account_path.set(dir.write("key.json", token_host.key_file_json()));

    const auto token = within_limit([&] { return google::get_access_token(state); });
    ASSERT_TRUE(token) << c.status;
    ASSERT_FALSE(token->has_value()) << c.status;
    EXPECT_EQ(token->error(), std::string("Token exchange failed: ") + c.detail) << c.status;
    EXPECT_EQ(token_host.requests().size(), 1u) << c.status;
    EXPECT_EQ(elsewhere.request_count(), 0u) << c.status;
    EXPECT_FALSE(state.cached_token.get()) << c.status;
  }
}

// Every refusal built from a reply body, and what it says when there is no body to show.
struct RefusalPlace {
  std::string what;
  std::string method, path_suffix;  // the request the fake refuses
  std::string prefix;
  std::function<CommandResult(fakes::GoogleSession&, const std::string& file)> call;
};

TEST(HostileRefusals, ARefusalWithoutABodyNamesItsStatus) {
  const std::string package = "com.example.app";
  const std::vector<RefusalPlace> places{
      {"the token exchange", "POST", "/token", "Token exchange failed: ",
       [](fakes::GoogleSession& s, const std::string&) -> CommandResult {
         auto token = google::get_access_token(s.state);
         if (!token) return fail(token.error());
         return Json(*token);
       }},
      {"a Play request", "POST", "/edits", "Create edit failed: ",
       [&](fakes::GoogleSession& s, const std::string&) { return commands::create_edit(s.ctx, package); }},
      {"a Play upload", "POST", "/icon", "Upload image failed: ",
       [&](fakes::GoogleSession& s, const std::string& file) {
         return commands::upload_image(s.ctx, package, "1", "icon", file, "en-US");
       }},
      {"the reviews", "GET", "/reviews", "Fetch reviews failed (",
       [&](fakes::GoogleSession& s, const std::string&) { return commands::fetch_reviews(s.ctx, package, 5); }},
      {"the existence check", "POST", "/edits", "",
       [&](fakes::GoogleSession& s, const std::string&) { return commands::check_app_exists(s.ctx, package); }},
  };
  // The texts before the detail where they depend on the status.
  const auto prefix_for = [&](const RefusalPlace& place, long status) -> std::string {
    const std::string number = std::to_string(status);
    if (place.what == "the reviews") return place.prefix + number + "): ";
    if (place.what != "the existence check") return place.prefix;
    if (status == 401) return std::string(play::texts::kExistsUnauthorized);
    if (status == 403)
      return std::string(play::texts::kExistsForbiddenStart) + package + std::string(play::texts::kExistsForbiddenEnd);
    return std::string(play::texts::kExistsApiErrorStart) + number + std::string(play::texts::kExistsApiErrorEnd);
  };
  struct Reply {
    fakes::ScriptedReply reply;
    std::string detail;
  };
  const std::vector<Reply> replies{
      {fakes::respond(302, "", std::nullopt), "HTTP 302 with an empty body"},
      {fakes::respond(401, ""), "HTTP 401 with an empty body"},
      {fakes::respond(403, ""), "HTTP 403 with an empty body"},
      {fakes::respond(500, ""), "HTTP 500 with an empty body"},
      {fakes::broken_reply(503, "partial"), "HTTP 503 with a body that could not be read"},
      {fakes::respond(400, "bad"), "bad"},
  };
  for (const auto& place : places) {
    for (const auto& r : replies) {
      fakes::GoogleSession s;
      const auto file = s.dir.write("icon.png", "x").string();
      s.fake.script(place.method, place.path_suffix, r.reply);
      const auto answer = within_limit([&] { return place.call(s, file); });
      ASSERT_TRUE(answer) << place.what;
      EXPECT_EQ(error_of(*answer), prefix_for(place, r.reply.status) + r.detail)
          << place.what << ", " << r.reply.status;
    }
  }
}

// ---- Notion retries ---------------------------------------------------------------------------

TEST(HostileNotionReplies, ARefusalIsAnsweredAfterOneRequestWhateverItsBodySays) {
  struct Case {
    int status;
    const char* body;
  };
  const Case cases[] = {
      {400, ""},
      {400, R"({"message":"connection to the block failed"})"},
      {401, R"({"message":"token expired 500 seconds ago"})"},
      {404, R"({"message":"page lookup timeout"})"},
  };
  for (const auto& c : cases) {
    for (const char* command : {"notion_create_page", "notion_append_blocks"}) {
      fakes::NotionFake notion;
      notion.answer_json(c.status, c.body);
      Endpoints endpoints;
      endpoints.notion_base = notion.notion_base();
      const Json args{{"token", "t"},         {"parentPageId", "p"}, {"title", "Policy"},
                      {"pageId", "p"},        {"textContent", "Text"}};
      const auto result = Commands(endpoints).run(command, args);
      ASSERT_TRUE(result);
      const std::string prefix = std::string(command) == "notion_create_page"
                                     ? "Notion API error ("
                                     : "Notion append error (";
      // A refusal without a body names its status instead.
      const std::string detail = *c.body != '\0' ? std::string(c.body)
                                                 : "HTTP " + std::to_string(c.status) + " with an empty body";
      EXPECT_EQ(error_of(*result), prefix + std::to_string(c.status) + "): " + detail)
          << command;
      EXPECT_EQ(notion.request_count(), 1u) << command << " " << c.status;
    }
  }
}

TEST(HostileNotionReplies, AServerErrorWithoutABodyNamesItsStatusAfterItsAttempts) {
  for (const char* command : {"notion_create_page", "notion_append_blocks"}) {
    fakes::NotionFake notion;
    for (int attempt = 0; attempt < 3; ++attempt) notion.answer_json(500, "");
    Endpoints endpoints;
    endpoints.notion_base = notion.notion_base();
    const Json args{{"token", "t"}, {"parentPageId", "p"}, {"title", "Policy"}, {"pageId", "p"}, {"textContent", "Text"}};
    const auto result = Commands(endpoints).run(command, args);
    ASSERT_TRUE(result);
    const std::string prefix = std::string(command) == "notion_create_page" ? "Notion API error (" : "Notion append error (";
    EXPECT_EQ(error_of(*result), prefix + "500): HTTP 500 with an empty body") << command;
    EXPECT_EQ(notion.request_count(), 3u) << command;
  }
}

TEST(HostileNotionReplies, OnlyTheTransportAndTheStatusDecideAnotherAttempt) {
  struct Case {
    const char* what;
    net::HttpResult response;
    bool retried;
  };
  auto status = [](long code, std::string body) {
    net::HttpResponse response;
    response.status = code;
    response.body = std::move(body);
    return net::HttpResult(std::move(response));
  };
  auto error = [](net::HttpErrorKind kind) {
    return net::HttpResult(std::unexpected(net::HttpError{kind, "text", ""}));
  };
  const Case cases[] = {
      {"no reply head", error(net::HttpErrorKind::send), true},
      {"unparsable address", error(net::HttpErrorKind::builder), true},
      {"an address the client refused", error(net::HttpErrorKind::address), false},
      {"a header the client refused", error(net::HttpErrorKind::header), false},
      {"429", status(429, ""), true},
      {"500", status(500, ""), true},
      {"502", status(502, ""), true},
      {"503", status(503, ""), true},
      {"504", status(504, ""), true},
      {"501", status(501, "timeout"), false},
      {"409 saying connection", status(409, "connection lost"), false},
      {"400 saying 503", status(400, "upstream 503"), false},
      {"200 that is not JSON", status(200, "timeout"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(notion::worth_retrying(c.response), c.retried) << c.what;
}

// ---- an interim head and then silence -----------------------------------------------------------

TEST(HostilePlayReplies, AnInterimHeadFollowedBySilenceIsNoReply) {
  ShortLimits limits;
  RawServer server([](int fd) {
    RawServer::read_head(fd);
    write_all(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    RawServer::drain(fd);  // and never a final head
  });
  Endpoints endpoints;
  endpoints.play_api_base = server.base_url() + "/apps";
  Commands commands(endpoints);
  struct Case {
    const char* command;
    Json args;
    std::string url;
  };
  const Case cases[] = {
      {"create_edit", {{"packageName", "com.example"}}, "/apps/com.example/edits"},
      {"commit_edit", {{"packageName", "com.example"}, {"editId", "e1"}},
       "/apps/com.example/edits/e1:commit"},
      {"get_track", {{"packageName", "com.example"}, {"editId", "e1"}, {"track", "beta"}},
       "/apps/com.example/edits/e1/tracks/beta"},
  };
  for (const auto& c : cases) {
    const auto result = commands.run(c.command, c.args);
    ASSERT_TRUE(result);
    EXPECT_EQ(error_of(*result), net::send_error_text(server.base_url() + c.url)) << c.command;
  }
}

// ---- store pages that cannot be read whole -----------------------------------------------------

TEST(HostileStorePages, APageThatIsNotReadWholeSaysSoInsteadOfFindingNothing) {
  // 64 MiB through the sanitizer build: about 4 s on a quiet machine. The cut host closes at once,
  // so a long no-progress limit costs nothing and a busy machine never trips it.
  ShortLimits limits(60s);
  fakes::ScriptedHttpServer huge;
  // A type the server sends as it is: compressing 64 MiB would outlast the short limits.
  huge.set_fallback({200, std::string(net::caps::kStorePage + 1, 'a'), "application/octet-stream"});
  RawServer cut([](int fd) {
    RawServer::read_head(fd);
    write_all(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n"
                  "Content-Length: 1000\r\n\r\n<html>");
    ::shutdown(fd, SHUT_RDWR);
  });

  struct Case {
    const char* what;
    std::string store_base;
    std::string reason;
  };
  const Case cases[] = {
      {"over the cap", huge.base_url(), "Page not read (status 200): larger than 64 MiB"},
      {"broken off", cut.base_url(),
       "Page not read (status 200): the reply broke off (Transferred a partial file)"},
  };
  for (const auto& c : cases) {
    Endpoints endpoints;
    endpoints.store_base = c.store_base;
    Commands commands(endpoints);
    const auto search = commands.run("search_play_store", {{"query", "notes"}});
    ASSERT_TRUE(search && search->has_value())
        << c.what << ": " << (search ? error_of(*search) : "");
    EXPECT_EQ((**search)["debugInfo"], c.reason) << c.what;
    EXPECT_EQ((**search)["htmlLength"], 0) << c.what;
    EXPECT_EQ((**search)["results"], Json::array()) << c.what;

    const auto listing = commands.run("fetch_public_listing", {{"packageName", "com.example"}});
    ASSERT_TRUE(listing && listing->has_value())
        << c.what << ": " << (listing ? error_of(*listing) : "");
    EXPECT_EQ((**listing)["fetchError"], c.reason) << c.what;
    EXPECT_EQ((**listing)["appName"], "") << c.what;
  }
}

// ---- what a reply holds besides its body -------------------------------------------------------

using fakes::Cost;
using fakes::cost_of;

// Sends `head`, then `unit` over and over until `limit` bytes are out or the client has gone,
// then `tail`; counts what went out.
RawServer::Script endless(std::string head, std::string unit, std::size_t limit,
                          std::atomic<std::size_t>& sent, std::string tail = "") {
  return [head = std::move(head), unit = std::move(unit), tail = std::move(tail), limit, &sent](int fd) {
    RawServer::read_head(fd);
    auto out = [&](std::string_view bytes) {
      while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
        bytes.remove_prefix(static_cast<std::size_t>(n));
      }
      return true;
    };
    if (!out(head)) return;
    while (sent < limit)
      if (!out(unit)) return;
    out(tail);
    ::shutdown(fd, SHUT_WR);
    RawServer::drain(fd);
  };
}

// Lines of trailer after the last chunk of a body (`X-T7: v` and the like, about 12 bytes each),
// 32 MiB of them: neither the body's cap nor curl's limit on a head counts them, and
// holding them took 18 times their size (850 MB for 46 MB in 3.6 s, and on until the no-progress
// limit, which sees no body byte move). Now the exchange ends once its header lines pass 1 MiB:
// 0.2 s and 16 MB quietly, through the sanitizer build a few times that.
TEST(HostileReplyHeads, EndlessTrailersEndAtTheHeadCap) {
  ShortLimits limits(60s);
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "X-T" + std::to_string(i) + ": v\r\n";
  struct Case {
    const char* command;
    Json args;
    std::string head;  // the reply up to its trailers
    std::string answer;
  };
  const std::string too_large = "response head larger than 1 MiB";
  const Case cases[] = {
      {"proxy_image", Json::object(),
       "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n",
       "Read failed: " + too_large},
      {"fetch_public_listing", {{"packageName", "com.example"}},
       "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n6\r\n<html>\r\n0\r\n",
       "Page not read (status 200): the reply broke off (" + too_large + ")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    std::atomic<std::size_t> sent{0};
    RawServer server(endless(c.head, lines, 32u << 20, sent, "\r\n"));
    Endpoints endpoints;
    endpoints.store_base = server.base_url();
    Commands commands(endpoints);
    Json args = c.args;
    if (std::string(c.command) == "proxy_image") args["url"] = server.base_url() + "/icon.png";
    std::optional<CommandResult> result;
    const Cost cost = cost_of([&] { result = commands.run(c.command, args); });
    ASSERT_TRUE(result);
    if (std::string(c.command) == "proxy_image") {
      EXPECT_EQ(error_of(*result), c.answer);
    } else {
      ASSERT_TRUE(result->has_value()) << error_of(*result);
      EXPECT_EQ((**result)["fetchError"], c.answer);
    }
    EXPECT_LT(cost.took, 20s) << cost.took.count() << " ms";
    EXPECT_LT(cost.peak_kb, 128 * 1024) << "peak resident growth " << cost.peak_kb << " kB";
    EXPECT_LT(sent.load(), 16u << 20) << "the host got " << sent.load() << " bytes out";
  }
}

// A redirect whose body never ends, chunked or announced as 100 GB: curl reads the body of a
// redirect it follows and drops it, so no cap saw it and no byte of it counted as progress: the
// request ran on for as long as the host sent (28 GB in 15 s here). Now it ends once the body
// passes 64 KiB, as a redirect that could not be followed. What tells the two apart is what the
// host got out (256 MiB, or a few megabytes held in socket buffers), which no busy machine changes.
TEST(HostileRedirects, AnEndlessRedirectBodyIsNotReadOn) {
  ShortLimits limits(60s);
  const std::string chunk = "4000\r\n" + std::string(0x4000, 'a') + "\r\n";
  struct Case {
    const char* what;
    std::string head;
    std::string unit;
  };
  const Case cases[] = {
      {"chunked", "HTTP/1.1 302 Found\r\nLocation: /elsewhere.png\r\nTransfer-Encoding: chunked\r\n\r\n", chunk},
      {"announced", "HTTP/1.1 302 Found\r\nLocation: /elsewhere.png\r\nContent-Length: 100000000000\r\n\r\n",
       std::string(0x4000, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<std::size_t> sent{0};
    RawServer server(endless(c.head, c.unit, 256u << 20, sent));
    Commands commands(Endpoints{});
    const std::string url = server.base_url() + "/icon.png";
    std::optional<CommandResult> result;
    const Cost cost = cost_of([&] { result = commands.run("proxy_image", {{"url", url}}); });
    ASSERT_TRUE(result);
    EXPECT_EQ(error_of(*result), "Image fetch failed: " + net::send_error_text(url));
    EXPECT_LT(sent.load(), 32u << 20) << "the host got " << sent.load() << " bytes out";
    EXPECT_LT(cost.took, 20s) << cost.took.count() << " ms";
    EXPECT_LT(cost.peak_kb, 128 * 1024) << "peak resident growth " << cost.peak_kb << " kB";
  }
}

// A details page of 16 MB, well within the page cap, whose title, developer and install count
// each run from their marker to its end, in control characters (each written out as six): every
// field was a copy of most of the page and the answer over 200 MB (2.5 s and 166 MB for a 4 MB
// page, 34 s and 2.4 GB for 60 MB). Now a value is cut at 64 KiB: 16 MB read in about 0.2 s and
// 40 MB quietly, through the sanitizer build a few times that.
TEST(HostileStorePages, ValuesRunningForMegabytesAreCut) {
  ShortLimits limits(60s);
  fakes::BulkReplyHost host;
  host.route("/store/apps/details",
             fakes::bulk_reply("<title>>Downloads</div>\"author\":{\"name\":\"", std::string(1024, '\x01'), "",
                               "+, - Apps on Google Play</title></div>\"", 16'000'000));
  Endpoints endpoints;
  endpoints.store_base = host.base_url();
  Commands commands(endpoints);
  std::optional<CommandResult> result;
  std::string written;
  const Cost cost = cost_of([&] {
    result = commands.run("fetch_public_listing", {{"packageName", "com.example"}});
    if (result && result->has_value()) written = (*result)->dump();
  });
  ASSERT_TRUE(result && result->has_value()) << (result ? error_of(*result) : "");
  const Json& listing = **result;
  EXPECT_EQ(listing["fetchError"], nullptr);
  const std::string title = listing["appName"].get<std::string>();
  EXPECT_EQ(title.size(), storepages::kMaxValueBytes);
  EXPECT_TRUE(title.starts_with(">Downloads</div>\"author\""));
  EXPECT_EQ(listing["developer"], std::string(storepages::kMaxValueBytes, '\x01'));
  for (const auto& [key, value] : listing.items()) {
    if (value.is_string()) {
      EXPECT_LE(value.get<std::string>().size(), storepages::kMaxValueBytes) << key;
    }
  }
  EXPECT_LT(written.size(), 2u << 20);
  EXPECT_LT(cost.took, 30s) << cost.took.count() << " ms";
  EXPECT_LT(cost.peak_kb, 256 * 1024) << "peak resident growth " << cost.peak_kb << " kB";
}

// ---- a bundle cut while it uploads ------------------------------------------------------------

TEST(HostileFiles, ABundleCutWhileItUploadsIsAFileError) {
  ShortLimits limits(3000ms);
  fakes::TempDir dir;
  const auto bundle = dir.write("app.aab", std::string(32u << 20, 'z'));
  std::promise<void> started;
  std::atomic<bool> cut{false};
  std::once_flag once;
  // Reads the first MiB, waits until the test has cut the file, then reads on without answering.
  RawServer server([&](int fd) {
    RawServer::read_head(fd);
    RawServer::drain(fd, [&](std::size_t received) {
      if (received < (1u << 20)) return;
      std::call_once(once, [&] { started.set_value(); });
      while (!cut) std::this_thread::sleep_for(5ms);
    });
  });
  Endpoints endpoints;
  endpoints.play_upload_base = server.base_url() + "/upload/";
  Commands commands(endpoints);
  auto upload = std::async(std::launch::async, [&] {
    return commands.run("upload_bundle",
                        {{"packageName", "com.example"}, {"editId", "e1"}, {"aabPath", bundle}});
  });
  ASSERT_EQ(started.get_future().wait_for(kAnswerWithin), std::future_status::ready);
  stdfs::resize_file(bundle, 4096);
  cut = true;
  const auto result = upload.get();
  ASSERT_TRUE(result);
  EXPECT_EQ(error_of(*result),
            "Cannot read AAB: the file became shorter while it was being sent");
}

// ---- many silent hosts under a low descriptor limit -------------------------------------------

// build/kestrava-invoke --parallel with a soft open-file limit of `soft`, its standard input a
// pipe the test writes to as it goes.
class InvokeChild {
 public:
  InvokeChild(const stdfs::path& endpoints_file, rlim_t soft) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    const std::string binary = std::string(KST_BINARY_DIR) + "/kestrava-invoke";
    const std::string variable = "KESTRAVA_ENDPOINTS=" + endpoints_file.string();
    char* const argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>("--parallel"),
                          nullptr};
    char* const envp[] = {const_cast<char*>(variable.c_str()), nullptr};
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min(soft, limit.rlim_max);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::setrlimit(RLIMIT_NOFILE, &limit);
      ::execve(argv[0], argv, envp);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~InvokeChild() {
    if (in_ >= 0) ::close(in_);
    ::close(out_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  void write_line(const std::string& line) { write_all_fd(in_, line + "\n"); }
  // Closes standard input and reads every answer line.
  std::vector<Json> answers() {
    ::close(in_);
    in_ = -1;
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out_, buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
    std::vector<Json> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      if (text[at] == '{') lines.push_back(Json::parse(text.substr(at, end - at)));
    return lines;
  }

 private:
  static void write_all_fd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

TEST(HostileHosts, ManySilentHostsLeaveDescriptorsForTheOtherRequests) {
  // 40 exchanges that wait for silent hosts hold more descriptors than a soft limit of 64
  // allows; the process raises it to the hard limit at start, so one more request still works.
  constexpr std::size_t kSilent = 40;
  fakes::HeldListener silent;  // never answers
  fakes::HeldListener prompt(fakes::answering_after(0ms));
  fakes::TempDir dir;
  const auto endpoints = dir.write("endpoints.json", R"({"stallTimeoutMs": 1500})");
  InvokeChild child(endpoints, 64);
  for (std::size_t i = 0; i < kSilent; ++i)
    child.write_line("proxy_image " + Json{{"url", silent.url("/s.png")}}.dump());
  // Without the raised limit they never all get that far: the wait then only takes longer.
  silent.wait_for_requests(kSilent, 5s);
  child.write_line("proxy_image " + Json{{"url", prompt.url("/p.png")}}.dump());
  const auto answers = child.answers();
  ASSERT_EQ(answers.size(), kSilent + 1);
  EXPECT_EQ(silent.requests(), kSilent);
  EXPECT_EQ(answers.back().value("ok", ""), "data:image/png;base64,iVBORw==") << answers.back();
  for (std::size_t i = 0; i < kSilent; ++i)
    EXPECT_EQ(answers[i].value("error", ""),
              "Image fetch failed: " + net::send_error_text(silent.url("/s.png")))
        << i;
}

// Opens descriptors until the process's limit (lowered for the test) allows no more, and gives
// them back when it ends.
class DescriptorsUsedUp {
 public:
  DescriptorsUsedUp() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit low = saved_;
    low.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 512);
    ::setrlimit(RLIMIT_NOFILE, &low);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held_.push_back(fd);
  }
  ~DescriptorsUsedUp() {
    for (int fd : held_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
  DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

 private:
  rlimit saved_{};
  std::vector<int> held_;
};

// This machine's own name when the system's resolver finds it on loopback without asking the
// network (the hosts file): a name the client cannot resolve by itself, as it does "localhost".
std::optional<std::string> loopback_host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name, "80", &hints, &found) != 0) return std::nullopt;
  const bool loopback =
      found != nullptr &&
      reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr == htonl(INADDR_LOOPBACK);
  ::freeaddrinfo(found);
  return loopback ? std::optional<std::string>(name) : std::nullopt;
}

TEST(HostileHosts, WithEveryDescriptorInUseARequestSaysTooManyFilesAreOpen) {
  fakes::HeldListener prompt(fakes::answering_after(0ms));
  std::vector<std::string> urls{prompt.url("/p.png"),
                                "http://localhost:" + std::to_string(prompt.port()) + "/p.png"};
  // A name the resolver must look up: the lookup, not the connection, is what finds no
  // descriptor, and curl names that a failed lookup.
  const auto name = loopback_host_name();
  if (name) urls.push_back("http://" + *name + ":" + std::to_string(prompt.port()) + "/p.png");
  for (const auto& url : urls) {
    net::HttpRequest request;
    request.url = url;
    ASSERT_TRUE(net::send(request)) << url;  // answered while descriptors are to spare
    net::HttpResult result;
    {
      DescriptorsUsedUp used_up;
      result = net::send(request);
    }
    ASSERT_FALSE(result) << url;
    EXPECT_EQ(result.error().message, "error sending request for url (" + url + "): too many files are open");
  }
  // Nobody listening is still the plain send error.
  net::HttpRequest closed;
  closed.url = "http://127.0.0.1:1/";
  const auto refused = net::send(closed);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, net::send_error_text(closed.url));
  if (!name) GTEST_SKIP() << "this machine's name is not on loopback in its hosts file: no row for a looked-up name";
}

// ---- a launch that trickles its hand-over -----------------------------------------------------

TEST(HostileSingleInstanceClients, ATricklingClientHoldsUpNoLaterLaunch) {
  fakes::RunningInstance first;
  ASSERT_EQ(first.claimed(), single_instance::SingleInstance::Claim::first);
  const auto& names = first.names();

  // A client of the same user that sends one byte every 1.5 s and never finishes.
  const int slow = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, names.socket.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::connect(slow, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::atomic<bool> done{false};
  std::promise<void> dropped;
  std::thread trickle([&] {
    while (!done) {
      if (::send(slow, "{", 1, MSG_NOSIGNAL) != 1) break;  // the listener let it go
      for (int i = 0; i < 150 && !done; ++i) std::this_thread::sleep_for(10ms);
    }
    dropped.set_value();
  });
  std::this_thread::sleep_for(100ms);  // the trickler is being read

  for (int launch = 0; launch < 2; ++launch) {
    single_instance::SingleInstance later(names);
    EXPECT_EQ(later.claim({{"kestrava", "--launch", std::to_string(launch)}, "/tmp"}, nullptr),
              single_instance::SingleInstance::Claim::handed_over)
        << launch;
  }
  EXPECT_TRUE(first.wait_for(2, kAnswerWithin));
  // The trickler itself is dropped once its short limit has passed.
  EXPECT_EQ(dropped.get_future().wait_for(kAnswerWithin), std::future_status::ready);
  done = true;
  trickle.join();
  ::close(slow);
}

}  // namespace
}  // namespace kestrava
