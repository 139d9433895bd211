/*
 * Builds the HTTP requests of the Notion commands, turns their replies into command results, and
 * retries failed attempts with a doubling wait. Every builder takes its headers from
 * notion_headers and its JSON body from compact, and the append builder first cuts the text with
 * split_text into one paragraph block per piece. The retry path keeps the attempt, the scheduler
 * and the reply callback in one shared RetryRun that each scheduled continuation holds until an
 * attempt's result ends the run. The blocking overloads reuse that path with a scheduler that
 * waits and then runs the next attempt at once on the calling thread.
 */
#include "connections/notion_api.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "net/json_reader.h"
#include "storepages/unicode_text.h"

namespace kestrava::notion {
namespace {

// Request bodies: compact, keys in alphabetical order (the plain json type keeps them sorted).
using SortedJson = nlohmann::json;

// No indentation or line breaks; non-ASCII text stays raw UTF-8, and invalid UTF-8 in a title or
// text becomes U+FFFD instead of making dump throw.
std::string compact(const SortedJson& body) {
  return body.dump(-1, ' ', false, SortedJson::error_handler_t::replace);
}

net::Headers notion_headers(std::string_view token, bool with_body) {
  net::Headers headers = {{"Authorization", "Bearer " + std::string(token)},
                          {"Notion-Version", std::string(kNotionVersion)}};
  // Only the POST and PATCH requests carry a body, so the GET of the connection test goes without
  // a content type.
  if (with_body) headers.emplace_back("Content-Type", "application/json");
  return headers;
}

std::string refusal(std::string_view prefix, const net::HttpResponse& response) {
  // The prefixes end in "(", so a 404 from the create call reads "Notion API error (404): "
  // followed by the client's detail text.
  return std::string(prefix) + std::to_string(response.status) + "): " + net::refusal_detail(response);
}

// The whole piece goes into a single rich_text item, so each piece must already fit the size
// split_text keeps to.
SortedJson paragraph_block(std::string piece) {
  return {{"object", "block"},
          {"type", "paragraph"},
          {"paragraph",
           {{"rich_text",
             SortedJson::array({{{"type", "text"}, {"text", {{"content", std::move(piece)}}}}})}}}};
}

}  // namespace

// Example: 2500 bytes with a line feed at index 1199 give a 1200-byte piece ending in that line
// feed, then a 1300-byte rest that fits and becomes the last piece.
std::vector<std::string> split_text(std::string_view text) {
  std::vector<std::string> pieces;
  while (text.size() > kMaxPieceBytes) {
    // The window is cut back to a character boundary, so it can be shorter than 2000 bytes when a
    // multi-byte character straddles the limit.
    const std::string_view window =
        text.substr(0, text::floor_char_boundary(text, kMaxPieceBytes));
    std::size_t length = window.size();
    // A line feed wins over a sentence end even when the sentence end lies later in the window;
    // with neither, the piece is the whole window.
    if (const auto line_feed = window.rfind('\n'); line_feed != std::string_view::npos) {
      length = line_feed + 1;
    } else if (const auto stop = window.rfind(". "); stop != std::string_view::npos) {
      length = stop + 1;  // the blank begins the next piece
    }
    pieces.emplace_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  // An empty text yields no pieces, and the append request then carries an empty children array.
  if (!text.empty()) pieces.emplace_back(text);
  return pieces;
}

net::HttpRequest build_test_connection_request(std::string_view notion_base, std::string_view token,
                                               std::string_view page_id) {
  net::HttpRequest request;
  request.method = "GET";
  // The page id is encoded as one path segment, so its characters cannot change the route.
  request.url = std::string(notion_base) + "/pages/" + net::encode_path_segment(page_id);
  request.headers = notion_headers(token, false);
  // Only the status matters: stop the transfer at the first body bytes.
  request.body_sink = [](std::string_view) { return false; };
  return request;
}

net::HttpRequest build_create_page_request(std::string_view notion_base, std::string_view token,
                                           std::string_view parent_page_id, std::string_view title) {
  // Keys serialize in sorted order: parent, then properties, whose title property holds one text
  // item with the whole title.
  const SortedJson body = {
      {"parent", {{"page_id", std::string(parent_page_id)}}},
      {"properties",
       {{"title",
         {{"title", SortedJson::array({{{"text", {{"content", std::string(title)}}}}})}}}}}};
  net::HttpRequest request;
  request.method = "POST";
  request.url = std::string(notion_base) + "/pages";
  request.headers = notion_headers(token, true);
  request.body = compact(body);
  request.max_body = net::caps::kNotion;
  return request;
}

net::HttpRequest build_append_blocks_request(std::string_view notion_base, std::string_view token,
                                             std::string_view page_id, std::string_view text) {
  SortedJson children = SortedJson::array();
  // Pieces become blocks in the same order, so the page shows the text in its original sequence.
  for (auto& piece : split_text(text)) children.push_back(paragraph_block(std::move(piece)));
  net::HttpRequest request;
  request.method = "PATCH";
  request.url =
      std::string(notion_base) + "/blocks/" + net::encode_path_segment(page_id) + "/children";
  request.headers = notion_headers(token, true);
  request.body = compact(SortedJson{{"children", std::move(children)}});
  request.max_body = net::caps::kNotion;
  return request;
}

// Checks run in order: the status, then whether the body was fully read, then JSON decoding; only
// then are the fields read.
CommandResult parse_create_page_reply(const net::HttpResponse& response) {
  if (!response.success()) return fail(refusal(kCreateErrorPrefix, response));
  if (response.body_error) return fail(net::unread_body_text(response));
  const auto document = net::read_json(response.body);
  if (!document) return fail(std::string(net::kDecodeError));
  const Json& reply = document->value;
  // A missing or non-string field gives an empty string rather than a failure: a reply
  // {"id":"abc"} yields {"pageId":"abc","url":""}.
  auto text_of = [&](const char* key) -> std::string {
    if (reply.is_object()) {
      const auto it = reply.find(key);
      if (it != reply.end() && it->is_string()) return it->get<std::string>();
    }
    return "";
  };
  Json page = Json::object();
  page["pageId"] = text_of("id");
  page["url"] = text_of("url");
  return page;
}

CommandResult parse_append_blocks_reply(const net::HttpResponse& response) {
  if (!response.success()) return fail(refusal(kAppendErrorPrefix, response));
  // The reply body is never looked at; any 2xx answers JSON null.
  return Json(nullptr);
}

Json parse_test_connection_reply(const net::HttpResponse& response) {
  return response.success();
}

std::string network_error(const net::HttpError& error) {
  // These two kinds arise before anything is sent, so their text is returned without the network
  // prefix.
  if (error.kind == net::HttpErrorKind::header || error.kind == net::HttpErrorKind::address)
    return error.message;
  return std::string(kNetworkErrorPrefix) + error.message;
}

// Example: 429 and 503 are retried, 400, 404 and 408 are not; a transport failure is retried
// unless it is a header or address refusal.
bool worth_retrying(const net::HttpResult& response) {
  // A request refused before sending would be refused again.
  if (!response)
    return response.error().kind != net::HttpErrorKind::header &&
           response.error().kind != net::HttpErrorKind::address;
  static constexpr std::array<long, 5> kRetriedStatuses = {429, 500, 502, 503, 504};
  return std::find(kRetriedStatuses.begin(), kRetriedStatuses.end(), response->status) !=
         kRetriedStatuses.end();
}

std::string format_wait(std::chrono::milliseconds wait) {
  const auto ms = wait.count();
  // 1000 gives "1s" and 1500 gives "1500ms"; zero is excluded so it prints "0ms", not "0s".
  if (ms != 0 && ms % 1000 == 0) return std::to_string(ms / 1000) + "s";
  return std::to_string(ms) + "ms";
}

namespace {

// Shared by every continuation of one run, so the callbacks outlive the call that started it.
struct RetryRun {
  Attempt attempt;
  RunLater later;
  Reply done;
};

// n counts attempts from 0; attempt n + 1 is scheduled only from inside attempt n.
void attempt_from(std::shared_ptr<RetryRun> run, int n) {
  AttemptResult outcome;
  try {
    // Any std::exception becomes a failure that is not retryable, so it ends the run at once.
    outcome = run->attempt();
  } catch (const std::exception& error) {
    // Later attempts run outside the dispatcher's guard; the caller must still get its answer.
    outcome = {fail(std::string("Notion request failed: ") + error.what()), false};
  }
  CommandResult& result = outcome.result;
  // With kMaxRetries = 2, attempts 0, 1 and 2 can run: three at most, and the third's result is
  // final whatever it is.
  if (result.has_value() || n >= kMaxRetries || !outcome.retryable) {
    run->done(std::move(result));
    return;
  }
  // Only n = 0 and n = 1 reach this line, so the waits are 500 ms and then 1000 ms.
  const std::chrono::milliseconds wait(500 << n);
  spdlog::warn("Retrying after {} (attempt {}/{}): {}", format_wait(wait), n + 1, kMaxRetries,
               result.error());
  const RunLater later = run->later;  // a copy: `run` moves into the continuation
  // The next attempt runs only when `later` invokes this continuation; if it never does, `done` is
  // never called.
  later(wait, [run = std::move(run), n] { attempt_from(run, n + 1); });
}

}  // namespace

void retry_with_backoff(Attempt attempt, const RunLater& later, Reply done) {
  // The chain starts at attempt 0, and the shared run object lives as long as a continuation holds
  // it.
  attempt_from(std::make_shared<RetryRun>(RetryRun{std::move(attempt), later, std::move(done)}), 0);
}

// The scheduler below runs each continuation before returning, so the whole chain, including
// `done`, has finished when `answer` is returned, which is what makes the reference captures
// valid.
CommandResult retry_with_backoff(const Attempt& attempt, const Sleep& sleep) {
  CommandResult answer;
  retry_with_backoff(
      attempt,
      [&sleep](std::chrono::milliseconds wait, std::function<void()> then) {
        sleep(wait);
        then();
      },
      [&answer](CommandResult result) { answer = std::move(result); });
  return answer;
}

CommandResult retry_with_backoff(const Attempt& attempt) {
  return retry_with_backoff(attempt, [](std::chrono::milliseconds wait) {
    // Blocks the calling thread for the whole wait.
    std::this_thread::sleep_for(wait);
  });
}

}  // namespace kestrava::notion
