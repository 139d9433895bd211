// The three Notion commands: thin bodies over notion_api.
#include "connections/notion_api.h"
#include "main/commands.h"

namespace kestrava::commands {
namespace {

// Sends the request built once; each attempt sends it afresh.
CommandResult send_and_parse(const net::HttpRequest& request,
                             CommandResult (*parse)(const net::HttpResponse&)) {
  auto response = net::send(request);
  if (!response) return fail(notion::network_error(response.error()));
  return parse(*response);
}

}  // namespace

CommandResult notion_test_connection(CommandContext& ctx, const std::string& token,
                                     const std::string& page_id) {
  const auto request =
      notion::build_test_connection_request(ctx.endpoints.notion_base, token, page_id);
  auto response = net::send(request);
  if (!response) return fail(notion::network_error(response.error()));
  return notion::parse_test_connection_reply(*response);
}

CommandResult notion_create_page(CommandContext& ctx, const std::string& token,
                                 const std::string& parent_page_id, const std::string& title) {
  const auto request =
      notion::build_create_page_request(ctx.endpoints.notion_base, token, parent_page_id, title);
  return notion::retry_with_backoff(
      [&] { return send_and_parse(request, notion::parse_create_page_reply); });
}

CommandResult notion_append_blocks(CommandContext& ctx, const std::string& token,
                                   const std::string& page_id, const std::string& text_content) {
  const auto request = notion::build_append_blocks_request(ctx.endpoints.notion_base, token,
                                                           page_id, text_content);
  return notion::retry_with_backoff(
      [&] { return send_and_parse(request, notion::parse_append_blocks_reply); });
}

}  // namespace kestrava::commands
