// Whether the service account can open an edit for a package, and if so the app's English
// listing and its details, read through a temporary edit that is deleted again.
#include "main/commands.h"
#include "publishing/app_checks.h"
#include "publishing/play_api.h"
#include "publishing/play_texts.h"

namespace kestrava::play {

// The answer for a refused edit POST: 404 means the app does not exist (a success); 401, 403 and
// every other status are worded here.
CommandResult existence_refusal(long status, const std::string& package, const std::string& body) {
  if (status == 404) {
    Json answer = Json::object();
    answer["exists"] = false;
    answer["listing"] = nullptr;
    answer["details"] = nullptr;
    return answer;
  }
  if (status == 401)
    return fail(std::string(texts::kExistsUnauthorized) + body);
  if (status == 403) {
    return fail(std::string(texts::kExistsForbiddenStart) + package +
                std::string(texts::kExistsForbiddenEnd) + body);
  }
  return fail(std::string(texts::kExistsApiErrorStart) + std::to_string(status) +
              std::string(texts::kExistsApiErrorEnd) + body);
}

namespace {

// A record read through the edit, or null whatever went wrong.
template <typename Reader> Json read_or_null(const net::HttpRequest& request, Reader read) {
  auto response = send_request(request);
  if (!response || !response->success() || response->body_error)
    return nullptr;
  auto record = read(response->body);
  return record ? records::to_json(*record) : Json(nullptr);
}

} // namespace
} // namespace kestrava::play

namespace kestrava::commands {

CommandResult check_app_exists(CommandContext& ctx, const std::string& package_name) {
  auto token = play::access_token(ctx);
  if (!token)
    return fail(token.error());
  auto opened = play::send_request(
      play::post_json_without_body(play::edits_url(ctx.endpoints, package_name), *token));
  if (!opened)
    return fail(std::string(play::texts::kExistsNetworkError) + opened.error());
  if (!opened->success()) {
    if (opened->status == 401) {
      // The token is refused: drop it and its expiry, one lock at a time, so the next command
      // fetches a fresh one.
      ctx.state.cached_token.clear();
      ctx.state.token_expires_at.clear();
    }
    return play::existence_refusal(opened->status, package_name, net::refusal_detail(*opened));
  }
  if (opened->body_error)
    return fail(net::unread_body_text(*opened));
  auto edit = records::read_edit_response(opened->body);
  if (!edit)
    return fail(std::string(net::kDecodeError));

  Json answer = Json::object();
  answer["exists"] = true;
  answer["listing"] = play::read_or_null(
      play::get_request(play::listing_url(ctx.endpoints, package_name, edit->id, "en-US"), *token),
      records::read_listing);
  answer["details"] = play::read_or_null(
      play::get_request(play::details_url(ctx.endpoints, package_name, edit->id), *token),
      records::read_app_details);
  // The temporary edit goes whatever the reads found; its outcome does not matter.
  (void)play::send_request(
      play::delete_request(play::edit_url(ctx.endpoints, package_name, edit->id), *token));
  return answer;
}

} // namespace kestrava::commands
