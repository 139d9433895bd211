#pragma once
// Pure parts of the existence check and the diagnostics.
#include <string>

#include "main/app_state.h"
#include "main/command_result.h"
#include "main/endpoints.h"

namespace kestrava::play {

// The existence check's answer for a refused edit POST (404 is the answer "does not exist").
CommandResult existence_refusal(long status, const std::string& package, const std::string& body);

// What the diagnostics' token step shows of a token: only that it came and its length.
std::string token_step_body(const std::string& token);

// Runs the diagnostic steps; never fails.
Json diagnose(AppState& state, const Endpoints& endpoints, const std::string& package);

} // namespace kestrava::play
