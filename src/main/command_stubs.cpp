// Placeholders for commands whose bodies are not built yet. Each is weak: a module that defines
// the command replaces it at link time.
#include "main/commands.h"

namespace kestrava::commands {

namespace {
// Every placeholder answers with the same shaped error text, e.g. "Command get_track is not
// available yet", delivered as the command's failure.
CommandResult not_available(const char* name) {
  return fail(std::string("Command ") + name + " is not available yet");
}
}  // namespace

// Weak definitions: a strong definition with the same name and parameter types elsewhere in the
// link takes precedence and this body is dropped. With none, the command still links and fails
// only when it is called.
[[gnu::weak]] CommandResult set_service_account_path(CommandContext&, const std::string&) { return not_available("set_service_account_path"); }
[[gnu::weak]] CommandResult test_google_auth(CommandContext&) { return not_available("test_google_auth"); }
[[gnu::weak]] CommandResult read_service_account_info(CommandContext&) { return not_available("read_service_account_info"); }
[[gnu::weak]] CommandResult check_connection_status(CommandContext&) { return not_available("check_connection_status"); }
// The Notion placeholders read neither token nor page id, and nothing is sent.
[[gnu::weak]] CommandResult notion_test_connection(CommandContext&, const std::string&, const std::string&) { return not_available("notion_test_connection"); }
[[gnu::weak]] CommandResult notion_create_page(CommandContext&, const std::string&, const std::string&, const std::string&) { return not_available("notion_create_page"); }
[[gnu::weak]] CommandResult notion_append_blocks(CommandContext&, const std::string&, const std::string&, const std::string&) { return not_available("notion_append_blocks"); }
// The edit placeholders return at once without touching the context, so no edit is opened,
// validated, committed or deleted.
[[gnu::weak]] CommandResult create_edit(CommandContext&, const std::string&) { return not_available("create_edit"); }
[[gnu::weak]] CommandResult validate_edit(CommandContext&, const std::string&, const std::string&) { return not_available("validate_edit"); }
[[gnu::weak]] CommandResult commit_edit(CommandContext&, const std::string&, const std::string&) { return not_available("commit_edit"); }
[[gnu::weak]] CommandResult delete_edit(CommandContext&, const std::string&, const std::string&) { return not_available("delete_edit"); }
[[gnu::weak]] CommandResult get_listing(CommandContext&, const std::string&, const std::string&, const std::string&) { return not_available("get_listing"); }
// Receives the typed Listing the dispatcher has already read, so argument errors are still
// reported before this placeholder refuses.
[[gnu::weak]] CommandResult update_listing(CommandContext&, const std::string&, const std::string&, const Listing&) { return not_available("update_listing"); }
[[gnu::weak]] CommandResult get_details(CommandContext&, const std::string&, const std::string&) { return not_available("get_details"); }
[[gnu::weak]] CommandResult update_details(CommandContext&, const std::string&, const std::string&, const AppDetails&) { return not_available("update_details"); }
[[gnu::weak]] CommandResult upload_bundle(CommandContext&, const std::string&, const std::string&, const std::string&) { return not_available("upload_bundle"); }
[[gnu::weak]] CommandResult get_track(CommandContext&, const std::string&, const std::string&, const std::string&) { return not_available("get_track"); }
// The optional fraction is passed through unread; the answer is the same whether it was given or
// not.
[[gnu::weak]] CommandResult update_track(CommandContext&, const std::string&, const std::string&, const std::string&, const std::string&, std::optional<double>) { return not_available("update_track"); }
[[gnu::weak]] CommandResult check_app_exists(CommandContext&, const std::string&) { return not_available("check_app_exists"); }
[[gnu::weak]] CommandResult diagnose_app(CommandContext&, const std::string&) { return not_available("diagnose_app"); }
[[gnu::weak]] CommandResult upload_image(CommandContext&, const std::string&, const std::string&, const std::string&, const std::string&, const std::string&) { return not_available("upload_image"); }
[[gnu::weak]] CommandResult list_images(CommandContext&, const std::string&, const std::string&, const std::string&, const std::string&) { return not_available("list_images"); }
[[gnu::weak]] CommandResult delete_all_images(CommandContext&, const std::string&, const std::string&, const std::string&, const std::string&) { return not_available("delete_all_images"); }
// No request is made for the given url.
[[gnu::weak]] CommandResult proxy_image(CommandContext&, const std::string&) { return not_available("proxy_image"); }
[[gnu::weak]] CommandResult analyze_aab(CommandContext&, const std::string&) { return not_available("analyze_aab"); }
// The counts stay optional here too, matching the result types of the optional_usize and
// optional_u32 readers.
[[gnu::weak]] CommandResult search_play_store(CommandContext&, const std::string&, std::optional<std::uint64_t>) { return not_available("search_play_store"); }
[[gnu::weak]] CommandResult fetch_public_listing(CommandContext&, const std::string&) { return not_available("fetch_public_listing"); }
[[gnu::weak]] CommandResult fetch_reviews(CommandContext&, const std::string&, std::optional<std::uint32_t>) { return not_available("fetch_reviews"); }

}  // namespace kestrava::commands
