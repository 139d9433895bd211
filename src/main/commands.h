/*
 * Declares the command bodies the dispatcher calls once it has read and typed the arguments. Every
 * body receives a CommandContext carrying the shared state and the endpoint table. Most answer
 * synchronously by returning a CommandResult. The two Notion writers instead return nothing and
 * deliver their answer through a Reply, waiting between attempts through RunLater, so a retrying
 * command need not hold a worker while it waits.
 */
#pragma once
// The 28 own IPC commands. The dispatcher reads and checks the arguments, then calls one of
// these with typed values; each module (connections, publishing, graphics, bundle, storepages,
// reviews) defines its commands' bodies.
#include <cstdint>
#include <optional>
#include <string>

#include "main/app_state.h"
#include "main/command_result.h"
#include "main/endpoints.h"
#include "publishing/play_records.h"

namespace kestrava {

// What a command body may use besides its arguments.
struct CommandContext {
  // References, not copies: a context must not outlive the state and endpoint table it was built
  // from, and commands sharing one AppState see each other's changes to it.
  AppState& state;
  // Const, so bodies can read the endpoint table but never change it.
  const Endpoints& endpoints;
};

namespace commands {

// Google connection
CommandResult set_service_account_path(CommandContext& ctx, const std::string& path);
// These connection commands take nothing beyond the context, so whatever they inspect must already
// be in AppState.
CommandResult test_google_auth(CommandContext& ctx);
CommandResult read_service_account_info(CommandContext& ctx);
CommandResult check_connection_status(CommandContext& ctx);

// Notion
CommandResult notion_test_connection(CommandContext& ctx, const std::string& token,
                                     const std::string& page_id);
// The two writing commands retry with waits in between; they answer through `reply`, and wait
// through `later`.
void notion_create_page(CommandContext& ctx, const std::string& token,
                        const std::string& parent_page_id, const std::string& title,
                        const RunLater& later, Reply reply);
// Returns before the work is finished; the outcome exists only as the CommandResult passed to
// reply, never as a return value.
void notion_append_blocks(CommandContext& ctx, const std::string& token,
                          const std::string& page_id, const std::string& text_content,
                          const RunLater& later, Reply reply);

// Edits, listings, details
CommandResult create_edit(CommandContext& ctx, const std::string& package_name);
// The package name and edit id arrive as already-read texts; args.h refuses address segments
// holding a control character before anything is sent.
CommandResult validate_edit(CommandContext& ctx, const std::string& package_name,
                            const std::string& edit_id);
CommandResult commit_edit(CommandContext& ctx, const std::string& package_name,
                          const std::string& edit_id);
CommandResult delete_edit(CommandContext& ctx, const std::string& package_name,
                          const std::string& edit_id);
CommandResult get_listing(CommandContext& ctx, const std::string& package_name,
                          const std::string& edit_id, const std::string& language);
// Takes the whole Listing record as ArgReader::listing produced it, not raw JSON.
CommandResult update_listing(CommandContext& ctx, const std::string& package_name,
                             const std::string& edit_id, const Listing& listing);
CommandResult get_details(CommandContext& ctx, const std::string& package_name,
                          const std::string& edit_id);
CommandResult update_details(CommandContext& ctx, const std::string& package_name,
                             const std::string& edit_id, const AppDetails& details);

// Bundles and tracks
CommandResult upload_bundle(CommandContext& ctx, const std::string& package_name,
                            const std::string& edit_id, const std::string& aab_path);
CommandResult get_track(CommandContext& ctx, const std::string& package_name,
                        const std::string& edit_id, const std::string& track);
// version_code arrives as text. user_fraction is std::nullopt when omitted, and
// ArgReader::optional_fraction accepts only values strictly between 0 and 1.
CommandResult update_track(CommandContext& ctx, const std::string& package_name,
                           const std::string& edit_id, const std::string& track,
                           const std::string& version_code, std::optional<double> user_fraction);

// Existence check and diagnostics
CommandResult check_app_exists(CommandContext& ctx, const std::string& package_name);
CommandResult diagnose_app(CommandContext& ctx, const std::string& package_name);

// Store images
CommandResult upload_image(CommandContext& ctx, const std::string& package_name,
                           const std::string& edit_id, const std::string& image_type,
                           const std::string& file_path, const std::string& language);
CommandResult list_images(CommandContext& ctx, const std::string& package_name,
                          const std::string& edit_id, const std::string& image_type,
                          const std::string& language);
CommandResult delete_all_images(CommandContext& ctx, const std::string& package_name,
                                const std::string& edit_id, const std::string& image_type,
                                const std::string& language);
CommandResult proxy_image(CommandContext& ctx, const std::string& url);

// Bundle analysis
CommandResult analyze_aab(CommandContext& ctx, const std::string& aab_path);

// Store pages
CommandResult search_play_store(CommandContext& ctx, const std::string& query,
                                std::optional<std::uint64_t> max_results);
CommandResult fetch_public_listing(CommandContext& ctx, const std::string& package_name);

// Reviews
CommandResult fetch_reviews(CommandContext& ctx, const std::string& package_name,
                            std::optional<std::uint32_t> max_results);

}  // namespace commands
}  // namespace kestrava
