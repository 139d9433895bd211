// Opening, validating, committing and discarding edits.
#include "main/commands.h"
#include "publishing/play_api.h"
#include "publishing/play_texts.h"

namespace kestrava::commands {
namespace {

// Commands that open, validate, commit and delete a Play edit. Each fetches a token, sends one
// request and turns a non-2xx reply into a failure text that starts with its own refusal prefix.
// Opening answers the decoded edit record, whose id the other three take. Validate and commit
// share post_edit_action, which POSTs an empty body to the edit's ":validate" or ":commit"
// address; those two and delete answer null.
CommandResult post_edit_action(CommandContext& ctx, const std::string& package_name,
                               const std::string& edit_id, std::string_view action,
                               std::string_view refusal_prefix) {
  return play::call_without_answer(
      ctx,
      [&](const std::string& token) {
        return play::post_empty(
            play::edit_action_url(ctx.endpoints, package_name, edit_id, action), token);
      },
      refusal_prefix);
}

} // namespace

CommandResult create_edit(CommandContext& ctx, const std::string& package_name) {
  return play::call_for_record(
      ctx,
      [&](const std::string& token) {
        // Opening an edit sends a POST with no body but labelled as JSON, unlike the empty POST
        // with Content-Length 0 used by validate and commit.
        return play::post_json_without_body(play::edits_url(ctx.endpoints, package_name), token);
      },
      play::texts::kCreateEditFailed, records::read_edit_response);
}

CommandResult validate_edit(CommandContext& ctx, const std::string& package_name,
                            const std::string& edit_id) {
  return post_edit_action(ctx, package_name, edit_id, "validate", play::texts::kValidateFailed);
}

CommandResult commit_edit(CommandContext& ctx, const std::string& package_name,
                          const std::string& edit_id) {
  return post_edit_action(ctx, package_name, edit_id, "commit", play::texts::kCommitFailed);
}

CommandResult delete_edit(CommandContext& ctx, const std::string& package_name,
                          const std::string& edit_id) {
  return play::call_without_answer(
      ctx,
      [&](const std::string& token) {
        return play::delete_request(play::edit_url(ctx.endpoints, package_name, edit_id), token);
      },
      play::texts::kDeleteEditFailed);
}

} // namespace kestrava::commands
