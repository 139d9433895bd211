#pragma once
// The Notion API as the three Notion commands use it: request building, the text pieces of an
// append, reply parsing and the retry of the two writing requests.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "main/command_result.h"
#include "net/http_client.h"

namespace kestrava::notion {

inline constexpr std::string_view kNotionVersion = "2022-06-28";
inline constexpr std::size_t kMaxPieceBytes = 2000;
inline constexpr int kMaxRetries = 2;

inline constexpr std::string_view kNetworkErrorPrefix = "Network error: ";
inline constexpr std::string_view kCreateErrorPrefix = "Notion API error (";
inline constexpr std::string_view kAppendErrorPrefix = "Notion append error (";

// Cuts a text into pieces of at most 2000 UTF-8 bytes, never inside a character, preferring to
// end a piece after its last line feed, else after the full stop of its last ". ".
std::vector<std::string> split_text(std::string_view text);

// GET {base}/pages/{pageId}
net::HttpRequest build_test_connection_request(std::string_view notion_base, std::string_view token,
                                               std::string_view page_id);
// POST {base}/pages with the parent page and the title.
net::HttpRequest build_create_page_request(std::string_view notion_base, std::string_view token,
                                           std::string_view parent_page_id, std::string_view title);
// PATCH {base}/blocks/{pageId}/children with one paragraph block per piece of the text.
net::HttpRequest build_append_blocks_request(std::string_view notion_base, std::string_view token,
                                             std::string_view page_id, std::string_view text);

// The NotionPage record {pageId, url} of a 2xx reply; the API error text otherwise.
CommandResult parse_create_page_reply(const net::HttpResponse& response);
// null for a 2xx reply; the append error text otherwise.
CommandResult parse_append_blocks_reply(const net::HttpResponse& response);
// true for a 2xx status, false for any other.
Json parse_test_connection_reply(const net::HttpResponse& response);

// "Network error: " and the client's text; a header the client refused (a token holding a line
// break or NUL) is no network trouble and answers the client's text alone.
std::string network_error(const net::HttpError& error);

// Whether another attempt may help, from what happened rather than from the words of a reply: a
// transport failure (no reply head) or a rate-limit or server-error status (429, 500, 502, 503,
// 504) is worth one; a refusal whose body merely mentions a time-out is not, nor a header the
// client refused before sending.
bool worth_retrying(const net::HttpResult& response);
// 500ms, 1s, 2s, 1500ms: whole seconds in seconds, the rest in milliseconds.
std::string format_wait(std::chrono::milliseconds wait);

// One attempt's answer, and whether a failure of it is worth another attempt.
struct AttemptResult {
  CommandResult result;
  bool retryable = false;
};
using Attempt = std::function<AttemptResult()>;
using Sleep = std::function<void(std::chrono::milliseconds)>;
// Up to three attempts; after a retryable failure n (from 0), waits 500 x 2^n ms, logging the
// wait at WARN. The last failure, or the first that is not retryable, is the answer, given to
// `done`. Each wait goes through `later`, so the caller decides whether it holds a thread.
void retry_with_backoff(Attempt attempt, const RunLater& later, Reply done);
// The same on the calling thread, sleeping through the waits.
CommandResult retry_with_backoff(const Attempt& attempt, const Sleep& sleep);
CommandResult retry_with_backoff(const Attempt& attempt);

}  // namespace kestrava::notion
