#pragma once
#include <expected>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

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

}  // namespace kestrava
