#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <string>

// The JSON type with its unchecked number conversions closed (json_numbers.h says how).
#include "net/json_numbers.h"

namespace kestrava {

// Every JSON value the core sends or reads. Ordered, because several result records have a
// fixed key order.
using Json = nlohmann::ordered_json;

// What a command answers: its JSON result, or one human-readable error text.
using CommandResult = std::expected<Json, std::string>;

inline std::unexpected<std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

// Delivers one reply to the caller. May be called from any thread; the shell marshals it onto
// the main thread before it reaches the page.
using Reply = std::function<void(CommandResult)>;

// Runs `then` once `wait` has passed. The dispatcher's runs it on a timer of the task runtime, so
// a command waiting between attempts holds no worker; a caller that waits for the answer anyway
// may simply sleep.
using RunLater = std::function<void(std::chrono::milliseconds wait, std::function<void()> then)>;

}  // namespace kestrava
