// Reading and replacing the store listing of one language and the app details inside an edit.
#include "main/commands.h"
#include "publishing/play_api.h"
#include "publishing/play_texts.h"

namespace kestrava::commands {
namespace {

// Commands that read and replace, inside an open edit, one language's store listing and the app's
// details. Each goes through call_for_record: a token is fetched, a non-2xx reply becomes a
// prefixed failure, and a 2xx body is decoded and answered as the record. Replacing sends the
// record as a JSON PUT and answers the record that comes back in the reply.
constexpr std::string_view kDefaultListingLanguage = "en-US";

} // namespace

CommandResult get_listing(CommandContext& ctx, const std::string& package_name,
                          const std::string& edit_id, const std::string& language) {
  return play::call_for_record(
      ctx,
      [&](const std::string& token) {
        // The language becomes one encoded path segment of the listing address: "fr-FR" gives the
        // edit's address followed by "/listings/fr-FR".
        return play::get_request(play::listing_url(ctx.endpoints, package_name, edit_id, language),
                                 token);
      },
      play::texts::kGetListingFailed, records::read_listing);
}

CommandResult update_listing(CommandContext& ctx, const std::string& package_name,
                             const std::string& edit_id, const Listing& listing) {
  // An absent language addresses the default listing while the body keeps `language` null.
  const std::string language = listing.language.value_or(std::string(kDefaultListingLanguage));
  return play::call_for_record(
      ctx,
      [&](const std::string& token) {
        return play::put_json(play::listing_url(ctx.endpoints, package_name, edit_id, language),
                              token, records::to_json(listing));
      },
      play::texts::kUpdateListingFailed, records::read_listing);
}

CommandResult get_details(CommandContext& ctx, const std::string& package_name,
                          const std::string& edit_id) {
  return play::call_for_record(
      ctx,
      [&](const std::string& token) {
        return play::get_request(play::details_url(ctx.endpoints, package_name, edit_id), token);
      },
      play::texts::kGetDetailsFailed, records::read_app_details);
}

CommandResult update_details(CommandContext& ctx, const std::string& package_name,
                             const std::string& edit_id, const AppDetails& details) {
  return play::call_for_record(
      ctx,
      [&](const std::string& token) {
        // The written body leaves out privacyPolicyUrl, while the reply decoded afterwards still
        // carries it when it is present.
        return play::put_json(play::details_url(ctx.endpoints, package_name, edit_id), token,
                              records::to_json(details));
      },
      play::texts::kUpdateDetailsFailed, records::read_app_details);
}

} // namespace kestrava::commands
