// The step-by-step check of everything a Play command depends on: the key-file path, the key
// file, the token, opening an edit and reading the English listing through it.
#include "connections/access_token.h"
#include "connections/service_account_key.h"
#include "main/commands.h"
#include "net/local_file.h"
#include "publishing/app_checks.h"
#include "publishing/play_api.h"

namespace kestrava::play {
namespace {

// Runs the checks a Play command needs, in order, and returns them as a JSON array of step
// objects. It stops at the first failing step, so the array ends with the failure. Each step
// records a name, an HTTP status (0 where no request was made), the text shown and a success flag.
// The checks start at the configured key path, then read and parse the key file and get a token.
// They go on to open an edit, read the en-US listing inside it and delete that edit again;
// diagnose_app exposes this to the command layer.
constexpr std::string_view kNotSet =
    "NOT SET — no service-account key file has been given to the app's core yet";

// Builds one step object with its keys in the order step, statusCode, body, success. A status of 0
// marks a step that made no request: step("API URL", 0, ...) gives statusCode 0.
Json step(std::string_view name, long status, std::string body, bool success) {
  Json out = Json::object();
  out["step"] = std::string(name);
  out["statusCode"] = static_cast<std::uint16_t>(status);
  out["body"] = std::move(body);
  out["success"] = success;
  return out;
}

} // namespace

// The token step never shows any part of the token: that it was obtained and how long it is.
std::string token_step_body(const std::string& token) {
  return "OK — access token obtained (" + std::to_string(token.size()) + " characters)";
}

Json diagnose(AppState& state, const Endpoints& endpoints, const std::string& package) {
  Json steps = Json::array();
  auto path = state.service_account_path.get();
  // Without a path nothing further can be checked, so the array holds only this one failed step.
  if (!path) {
    steps.push_back(step("Service Account Path", 0, std::string(kNotSet), false));
    return steps;
  }
  steps.push_back(step("Service Account Path", 0, "Set to: " + path->string(), true));

  auto text = google::read_key_file(*path);
  if (!text) {
    steps.push_back(step("Read Service Account File", 0, "FAILED: " + text.error(), false));
    return steps;
  }
  auto key = google::parse_service_account_key(*text);
  if (!key) {
    steps.push_back(step("Parse Service Account JSON", 0, "FAILED: " + key.error(), false));
    return steps;
  }
  steps.push_back(
      step("Parse Service Account JSON", 0, "OK — client_email: " + key->client_email, true));

  auto token = google::get_access_token(state);
  if (!token) {
    steps.push_back(step("Get OAuth Access Token", 0, "FAILED: " + token.error(), false));
    return steps;
  }
  steps.push_back(step("Get OAuth Access Token", 200, token_step_body(*token), true));

  const std::string url = edits_url(endpoints, package);
  steps.push_back(step("API URL", 0, "POST " + url, true));

  auto opened = send_request(post_json_without_body(url, *token));
  if (!opened) {
    steps.push_back(step("Create Edit API Call", 0, "NETWORK ERROR: " + opened.error(), false));
    return steps;
  }
  steps.push_back(
      step("Create Edit Response", opened->status, body_text(*opened), opened->success()));
  // A refusal or an unreadable body already shows in the step added just above. Without an edit id
  // there is nothing to list or delete.
  if (!opened->success() || opened->body_error)
    return steps;
  auto edit = records::read_edit_response(opened->body);
  if (!edit)
    return steps;

  auto listing =
      send_request(get_request(listing_url(endpoints, package, edit->id, "en-US"), *token));
  if (!listing) {
    steps.push_back(step("Get Listing (en-US)", 0, "NETWORK ERROR: " + listing.error(), false));
  } else {
    steps.push_back(
        step("Get Listing (en-US)", listing->status, body_text(*listing), listing->success()));
  }
  (void)send_request(delete_request(edit_url(endpoints, package, edit->id), *token));
  return steps;
}

} // namespace kestrava::play

namespace kestrava::commands {

CommandResult diagnose_app(CommandContext& ctx, const std::string& package_name) {
  return play::diagnose(ctx.state, ctx.endpoints, package_name);
}

} // namespace kestrava::commands
