// What the HTTP layer refuses to send and when it gives an exchange up: header values that would
// break a request apart, token replies that would smuggle them in, hosts that never connect and
// hosts that go silent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "connections/access_token.h"
#include "connections/notion_api.h"
#include "fakes/google_session.h"
#include "fakes/held_listener.h"
#include "fakes/invoke_runner.h"
#include "fakes/log_capture.h"
#include "fakes/notion_fake.h"
#include "fakes/scripted_http_server.h"
#include "main/dispatch.h"
#include "publishing/play_api.h"
#include "storepages/public_listing.h"
#include "storepages/store_search.h"

namespace kestrava {
namespace {

using namespace std::chrono_literals;

// Shortens the transfer limits for one test and puts the previous ones back.
class ShortLimits {
 public:
  explicit ShortLimits(net::TransferLimits limits) : previous_(net::transfer_limits()) {
    net::set_transfer_limits(limits);
  }
  ~ShortLimits() { net::set_transfer_limits(previous_); }

 private:
  net::TransferLimits previous_;
};

// ---- header values --------------------------------------------------------------------------

TEST(HeaderInjection, NotionTokensWithLineBreaksOrNulAreRefusedBeforeAnyRequest) {
  struct Case {
    const char* what;
    std::string token;
  };
  const Case cases[] = {
      {"an added header", "secret\r\nX-Injected: yes"},
      {"a smuggled second request",
       "secret\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
      {"a NUL that would cut the token", std::string("secret\0tail", 11)},
      {"a bare line feed", "secret\nX-Injected: yes"},
      {"a bare carriage return", "secret\rX-Injected: yes"},
  };
  const std::string refusal =
      "Invalid header value for Authorization: contains a line break or NUL";
  fakes::NotionFake notion;
  Endpoints endpoints;
  endpoints.notion_base = notion.notion_base();
  AppState state;
  CommandContext ctx{state, endpoints};
  for (const auto& c : cases) {
    const std::pair<CommandId, Json> calls[] = {
        {CommandId::notion_test_connection, Json{{"token", c.token}, {"pageId", "p"}}},
        {CommandId::notion_create_page,
         Json{{"token", c.token}, {"parentPageId", "p"}, {"title", "t"}}},
        {CommandId::notion_append_blocks,
         Json{{"token", c.token}, {"pageId", "p"}, {"textContent", "x"}}},
    };
    for (const auto& [id, args] : calls) {
      fakes::LogCapture log;
      const auto result = run_command(id, "notion command", args, ctx);
      ASSERT_FALSE(result.has_value()) << c.what;
      EXPECT_EQ(result.error(), refusal) << c.what;
      EXPECT_EQ(result.error().find("secret"), std::string::npos) << c.what;
      // Refused once, not retried as a network error (every retry logs its wait first).
      EXPECT_EQ(log.text().find("Retrying after"), std::string::npos) << c.what;
    }
  }
  EXPECT_EQ(notion.request_count(), 0u);
}

TEST(HeaderInjection, TheClientRefusesEveryBrokenHeaderWithoutEchoingIt) {
  fakes::NotionFake host;
  struct Case {
    std::string name, value, text;
  };
  const Case cases[] = {
      {"X-Api-Key", "k\r\nX-Injected: yes", "Invalid header value for X-Api-Key: contains a line break or NUL"},
      {"Content-Type", std::string("image/png\0", 10), "Invalid header value for Content-Type: contains a line break or NUL"},
      {"X-Bad\r\nX-Injected", "v", "Invalid header name: contains a line break or NUL"},
      {"X-Note", "a\tb", "Invalid header value for X-Note: contains a control character"},
      {"X-Bad\x7f", "v", "Invalid header name: contains a control character"},
  };
  for (const auto& c : cases) {
    net::HttpRequest request;
    request.url = host.base_url() + "/x";
    request.headers = {{"Accept", "*/*"}, {c.name, c.value}};
    auto response = net::send(request);
    ASSERT_FALSE(response) << c.text;
    EXPECT_EQ(response.error().kind, net::HttpErrorKind::header);
    EXPECT_EQ(response.error().message, c.text);
  }
  EXPECT_EQ(host.request_count(), 0u);
  // Ordinary text passes.
  net::HttpRequest fine;
  fine.url = host.base_url() + "/x";
  fine.headers = {{"X-Note", "a b c"}};
  ASSERT_TRUE(net::send(fine));
  EXPECT_EQ(host.request_count(), 1u);
}

// ---- addresses --------------------------------------------------------------------------------

// Whatever builds an address, the client sends none that carries a control character, raw or
// percent-encoded: the address builders of every module encode values, and this is where each
// of their addresses is checked before any I/O.
TEST(AddressInjection, NoAddressCarryingAControlCharacterIsSent) {
  fakes::NotionFake host;
  const std::string base = host.base_url();
  const Endpoints endpoints = [&] {
    Endpoints e;
    e.play_api_base = base + "/play";
    e.play_upload_base = base + "/upload/";
    e.notion_base = base + "/v1";
    e.store_base = base;
    return e;
  }();
  const std::string evil = "en\r\nX-Evil: 1\x07";
  const std::vector<std::pair<std::string, std::string>> addresses{
      {"a listing's language", play::listing_url(endpoints, "com.example.app", "e1", evil)},
      {"an image type", play::images_url(endpoints, "com.example.app", "e1", "en-US", "icon\t")},
      {"an image upload", play::image_upload_url(endpoints, "com.example.app", "e1", evil, "icon")},
      {"a bundle upload", play::bundle_upload_url(endpoints, "com.example.app\x7f", "e1")},
      {"a track", play::track_url(endpoints, "com.example.app", "e1", "beta\n")},
      {"an edit action", play::edit_action_url(endpoints, "com\x01", "e1", "commit")},
      {"the reviews", play::reviews_url(endpoints, std::string("com\0x", 5), 5)},
      {"a Notion page", notion::build_test_connection_request(endpoints.notion_base, "t", "p\r").url},
      {"Notion blocks", notion::build_append_blocks_request(endpoints.notion_base, "t", "p\n", "x").url},
      {"a store search", storepages::build_search_request(endpoints.store_base, "notes\r\nX: 1").url},
      {"a store page", storepages::build_listing_request(endpoints.store_base, "com.example\t").url},
      {"an address given whole", base + "/img%0D%0AX-Evil:%201%07.png"},
      {"a lower-case escape", base + "/img%0a.png"},
      {"a raw tab", base + "/img\t.png"},
      {"DEL", base + "/img%7F.png"},
  };
  for (const auto& [what, url] : addresses) {
    net::HttpRequest request;
    request.url = url;
    const auto response = net::send(request);
    ASSERT_FALSE(response) << what << ": " << url;
    EXPECT_EQ(response.error().kind, net::HttpErrorKind::address) << what;
    EXPECT_EQ(response.error().message, net::kControlInAddress) << what;
  }
  EXPECT_EQ(host.request_count(), 0u);
  // Other escapes go as ever: a blank, a slash inside a segment, UTF-8, a per-cent sign.
  for (const std::string path : {"/a%20b", "/a%2Fb", "/%C3%A9", "/100%25"}) {
    net::HttpRequest request;
    request.url = base + path;
    EXPECT_TRUE(net::send(request)) << path;
  }
  EXPECT_EQ(host.request_count(), 4u);
}

TEST(TokenReply, AnAccessTokenHoldingALineBreakOrNulIsNoToken) {
  const std::string tokens[] = {"tok\r\nX-Injected: yes", "tok\n", "\rtok",
                                std::string("tok\0en", 6)};
  for (const auto& token : tokens) {
    fakes::GoogleSession s;
    s.fake.script("POST", "/token",
                  fakes::respond(200, Json{{"access_token", token}, {"expires_in", 3599}}.dump()));
    const auto result = commands::create_edit(s.ctx, "com.example.app");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No access_token in response");
    // Nothing reached the Play API, and nothing was cached for later requests.
    EXPECT_TRUE(s.fake.play_requests().empty());
    EXPECT_FALSE(s.state.cached_token.get().has_value());
  }
}

// ---- body caps ------------------------------------------------------------------------------

// A body handed to a sink as it arrives is held to the request's cap as a body kept in memory is:
// the sink sees no byte past it, and the reply says it was larger. The update's download streams
// to a file under its 1 GiB this way; a sink of its own can no longer read without one.
TEST(BodyCaps, ABodyHandedToASinkIsHeldToTheCap) {
  fakes::ScriptedHttpServer server;
  server.set_fallback({200, std::string(1u << 20, 'a'), "application/octet-stream"});
  struct Case {
    std::size_t cap;
    bool too_large;
  };
  for (const Case c : {Case{64u * 1024u, true}, Case{1u << 20, false}}) {
    std::size_t sunk = 0;
    net::HttpRequest request;
    request.url = server.base_url() + "/update";
    request.max_body = c.cap;
    request.body_sink = [&](std::string_view chunk) {
      sunk += chunk.size();
      return true;
    };
    const auto reply = net::send(request);
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->body_too_large, c.too_large) << c.cap;
    EXPECT_EQ(reply->body_error.has_value(), c.too_large) << c.cap;
    EXPECT_TRUE(reply->body.empty());
    if (c.too_large) {
      EXPECT_LE(sunk, c.cap);
    } else {
      EXPECT_EQ(sunk, 1u << 20);
    }
  }
}

// ---- limits ---------------------------------------------------------------------------------

// How long `call` takes.
template <typename Call>
std::chrono::steady_clock::duration time_of(Call&& call) {
  const auto started = std::chrono::steady_clock::now();
  call();
  return std::chrono::steady_clock::now() - started;
}

// The bound of an exchange given up after `limit`: ten times what it takes quietly, the limit and
// the cost of the same exchange with a prompt host (`baseline`, measured in the same run). The
// faults these rows catch wait for the default limits (30 s, 60 s) or for ever.
std::chrono::steady_clock::duration ten_times(std::chrono::milliseconds limit,
                                              std::chrono::steady_clock::duration baseline) {
  return 10 * (limit + baseline);
}

// A loopback port whose accept queue is full, so a new connection is never established.
class UnreachablePort {
 public:
  UnreachablePort() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Fill the queue; nobody accepts.
    for (int& filler : fillers_) {
      filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    usleep(100'000);
  }
  ~UnreachablePort() {
    for (int filler : fillers_) ::close(filler);
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int fillers_[4] = {-1, -1, -1, -1};
  int port_ = 0;
};

TEST(TransferLimits, AHostThatCannotBeReachedEndsAfterTheConnectLimit) {
  ShortLimits limits({.connect = 300ms, .stall = 60s});
  UnreachablePort port;
  const std::string url = "http://127.0.0.1:" + std::to_string(port.port()) + "/icon.png";
  AppState state;
  Endpoints endpoints;
  CommandContext ctx{state, endpoints};
  fakes::HeldListener prompt(fakes::answering_after(0ms));
  const auto baseline = time_of([&] { ASSERT_TRUE(commands::proxy_image(ctx, prompt.url("/a.png"))); });
  CommandResult result;
  const auto took = time_of([&] { result = commands::proxy_image(ctx, url); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Image fetch failed: " + net::send_error_text(url));
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, ten_times(300ms, baseline));
}

TEST(TransferLimits, ASilentHostEndsWithTheNetworkTextAfterTheNoProgressLimit) {
  ShortLimits limits({.connect = 30s, .stall = 500ms});
  fakes::HeldListener silent;
  fakes::GoogleSession s;
  const std::string edit = s.open_edit("com.example.app");
  // The same request answered at once, with the token already cached as below.
  const auto baseline = time_of([&] { (void)commands::get_track(s.ctx, "com.example.app", edit, "production"); });
  s.endpoints.play_api_base = silent.url("/androidpublisher/v3/applications");
  CommandResult result;
  const auto took = time_of([&] { result = commands::get_track(s.ctx, "com.example.app", "1", "production"); });
  ASSERT_FALSE(result);
  // The client's own text, unprefixed, so the page sees a network failure it may retry.
  EXPECT_EQ(result.error(),
            net::send_error_text(s.endpoints.play_api_base + "/com.example.app/edits/1/tracks/production"));
  EXPECT_EQ(silent.requests(), 1u);
  EXPECT_GE(took, 450ms);
  EXPECT_LT(took, ten_times(500ms, baseline));
}

TEST(TransferLimits, ASlowButMovingTransferIsNotCutOff) {
  // The trickle's pauses are a tenth of the limit, so a busy machine that delays one of them
  // several times over still never looks like a stalled transfer.
  ShortLimits limits({.connect = 30s, .stall = 2000ms});
  AppState state;
  Endpoints endpoints;
  CommandContext ctx{state, endpoints};
  // Nothing moves for longer than the limit before the reply: given up.
  fakes::HeldListener late(fakes::answering_after(4000ms));
  EXPECT_EQ(commands::proxy_image(ctx, late.url("/a.png")).error(),
            "Image fetch failed: " + net::send_error_text(late.url("/a.png")));
  // A body that keeps trickling in, a byte every 200 ms for about 3 s, is read whole.
  auto rules = fakes::answering_after(0ms);
  rules.body = "0123456789abcde";
  rules.trickle_every = 200ms;
  fakes::HeldListener trickling(rules);
  const auto started = std::chrono::steady_clock::now();
  const auto result = commands::proxy_image(ctx, trickling.url("/a.png"));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, "data:image/png;base64,MDEyMzQ1Njc4OWFiY2Rl");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2500ms);
}

TEST(TransferLimits, TheEndpointsFileShortensThemForTheWholeRun) {
  fakes::HeldListener silent;
  fakes::HeldListener prompt(fakes::answering_after(0ms));
  fakes::TempDir dir;
  const Json limits{{"stallTimeoutMs", 400}, {"connectTimeoutMs", 400}};
  // A run of its own answered at once: the cost of starting the program, in this run.
  const auto baseline = time_of([&] {
    auto answers = fakes::run_invoke(dir, limits, {"proxy_image " + Json{{"url", prompt.url("/a.png")}}.dump()});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].contains("ok")) << answers[0];
  });
  const std::string url = silent.url("/held.png");
  std::vector<Json> answers;
  const auto took = time_of([&] {
    answers = fakes::run_invoke(dir, limits, {"proxy_image " + Json{{"url", url}}.dump()});
  });
  ASSERT_EQ(answers.size(), 1u);
  const Json expected = {{"error", "Image fetch failed: " + net::send_error_text(url)}};
  EXPECT_EQ(answers[0].dump(), expected.dump());
  EXPECT_LT(took, ten_times(400ms, baseline));
  // A value that is not a positive number of milliseconds stops the run with a clear text.
  EXPECT_TRUE(fakes::run_invoke(dir, Json{{"stallTimeoutMs", "fast"}}, {"get_track"}).empty());
}

}  // namespace
}  // namespace kestrava
