// The three Notion commands: thin bodies over notion_api.
#include <memory>

#include "connections/notion_api.h"
#include "main/commands.h"

namespace kestrava::commands {
namespace {

// Sends the request built once; each attempt sends it afresh.
notion::AttemptResult send_and_parse(const net::HttpRequest& request,
                                     CommandResult (*parse)(const net::HttpResponse&)) {
  // The same built request is sent again on each attempt; retryability is judged on the raw result
  // before parsing, so a 503 stays retryable even though parse turns it into a failure.
  auto response = net::send(request);
  const bool retryable = notion::worth_retrying(response);
  // A transport failure answers network_error's text; header and address refusals come back as not
  // retryable.
  if (!response) return {fail(notion::network_error(response.error())), retryable};
  return {parse(*response), retryable};
}

void send_with_retries(net::HttpRequest built, CommandResult (*parse)(const net::HttpResponse&),
                       const RunLater& later, Reply reply) {
  // Held as shared const, so every copy of the attempt closure the retry machinery keeps sends the
  // one request built here instead of rebuilding it.
  auto request = std::make_shared<const net::HttpRequest>(std::move(built));
  notion::retry_with_backoff([request, parse] { return send_and_parse(*request, parse); }, later,
                             std::move(reply));
}

}  // namespace

CommandResult notion_test_connection(CommandContext& ctx, const std::string& token,
                                     const std::string& page_id) {
  const auto request =
      notion::build_test_connection_request(ctx.endpoints.notion_base, token, page_id);
  // One blocking attempt with no retry or scheduler.
  auto response = net::send(request);
  if (!response) return fail(notion::network_error(response.error()));
  // A non-2xx status is a successful result of false, not a failure; only a transport failure
  // gives an error text.
  return notion::parse_test_connection_reply(*response);
}

void notion_create_page(CommandContext& ctx, const std::string& token,
                        const std::string& parent_page_id, const std::string& title,
                        const RunLater& later, Reply reply) {
  // The request is built once here, and every attempt sends that same request.
  send_with_retries(
      notion::build_create_page_request(ctx.endpoints.notion_base, token, parent_page_id, title),
      notion::parse_create_page_reply, later, std::move(reply));
}

void notion_append_blocks(CommandContext& ctx, const std::string& token,
                          const std::string& page_id, const std::string& text_content,
                          const RunLater& later, Reply reply) {
  // However long the text, it goes as one request whose blocks are the pieces from split_text.
  send_with_retries(
      notion::build_append_blocks_request(ctx.endpoints.notion_base, token, page_id, text_content),
      notion::parse_append_blocks_reply, later, std::move(reply));
}

}  // namespace kestrava::commands
