// Reading the most recent user reviews of one app.
#include "reviews/reviews.h"

#include <cstdio>
#include <mutex>

#include "main/commands.h"
#include "net/json_reader.h"
#include "publishing/play_api.h"

namespace kestrava::reviews {
namespace {

constexpr std::string_view kTag = "[Kestrava:Reviews] ";
constexpr std::string_view kNetworkError = "Network error: ";
constexpr std::string_view kFetchFailed = "Fetch reviews failed (";
// Byte cap for the reply printed by body_line when no reviews come back.
constexpr std::size_t kLoggedBodyBytes = 500;

// Yields null when the value is not an object or lacks the key, so lookups can be chained over any
// JSON shape without checks at each level.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object())
    return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

Json text_or_null(const Json* value) {
  return value != nullptr && value->is_string() ? *value : Json(nullptr);
}

// Keeps whatever net::json_u64 accepts, truncated to its low 32 bits; other values and absence
// give null.
Json star_rating(const Json* value) {
  if (value == nullptr)
    return nullptr;
  if (auto rating = net::json_u64(*value))
    return static_cast<std::uint32_t>(*rating & 0xFFFFFFFFu);
  return nullptr;
}

// Gives the seconds as text either way: a string is kept as is, an unsigned number becomes its
// decimal text (42 → "42"), and anything else is null.
Json seconds_text(const Json* last_modified) {
  const Json* seconds = last_modified != nullptr && last_modified->is_object()
                            ? member(*last_modified, "seconds")
                            : nullptr;
  if (seconds == nullptr)
    return nullptr;
  if (seconds->is_string())
    return *seconds;
  if (auto whole = net::json_u64(*seconds))
    return std::to_string(*whole);
  return nullptr;
}

// The lines go to standard output only, whole lines at a time.
void print_line(const std::string& line) {
  // The mutex is static, so every caller shares it across all fetches.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // One write per line, so a log record printed meanwhile cannot land inside it.
  const std::string whole = line + '\n';
  std::fwrite(whole.data(), 1, whole.size(), stdout);
  std::fflush(stdout);
}

} // namespace

std::uint32_t review_count(std::optional<std::uint32_t> max_results) {
  // None or 250 gives 100, and 20 gives 20; 0 is below the cap and stays 0.
  return max_results && *max_results < kMaxReviews ? *max_results : kMaxReviews;
}

Json extract_reviews(const Json& reviews, std::size_t limit) {
  Json items = Json::array();
  // A non-array reply yields an empty list, not a failure.
  if (!reviews.is_array())
    return items;
  for (const auto& review : reviews) {
    // The limit counts only kept items, so skipped reviews do not use it up.
    if (items.size() >= limit)
      break;
    const Json* comments = member(review, "comments");
    if (comments == nullptr || !comments->is_array() || comments->empty())
      continue;
    // Only the first comment is read; a review whose first entry has no object userComment is
    // skipped.
    const Json* user_comment = member((*comments)[0], "userComment");
    if (user_comment == nullptr || !user_comment->is_object())
      continue;
    Json item = Json::object();
    item["authorName"] = text_or_null(member(review, "authorName"));
    item["starRating"] = star_rating(member(*user_comment, "starRating"));
    item["comment"] = text_or_null(member(*user_comment, "text"));
    item["lastModifiedSeconds"] = seconds_text(member(*user_comment, "lastModified"));
    items.push_back(std::move(item));
  }
  return items;
}

std::string fetching_line(const std::string& url, std::size_t token_length) {
  return std::string(kTag) + "Fetching: " + url +
         " (token length: " + std::to_string(token_length) + ")";
}

std::string status_line(long status) {
  return std::string(kTag) + "HTTP status: " + std::to_string(status);
}

std::string keys_line(const Json& reply) {
  std::string keys = "[";
  if (reply.is_object()) {
    bool first = true;
    for (const auto& [key, value] : reply.items()) {
      if (!first)
        keys += ", ";
      // Each key is written as a JSON string with invalid UTF-8 replaced, giving e.g. ["a", "b"].
      keys += Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
      first = false;
    }
  }
  keys += "]";
  const Json* list = member(reply, "reviews");
  // A missing or non-array reviews member counts as length 0.
  const std::size_t count = list != nullptr && list->is_array() ? list->size() : 0;
  return std::string(kTag) + "API response keys: " + keys +
         ", reviews array length: " + std::to_string(count);
}

std::string body_line(const Json& reply) {
  std::string text = reply.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (text.size() > kLoggedBodyBytes) {
    std::size_t end = kLoggedBodyBytes;
    // Step back over continuation bytes so the cut never splits a character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
      --end;
    text.resize(end);
  }
  return std::string(kTag) + "Response body (first 500 chars): " + text;
}

} // namespace kestrava::reviews

namespace kestrava::commands {

CommandResult fetch_reviews(CommandContext& ctx, const std::string& package_name,
                            std::optional<std::uint32_t> max_results) {
  using namespace reviews;
  auto token = play::access_token(ctx);
  if (!token)
    return fail(token.error());
  const std::uint32_t count = review_count(max_results);
  const std::string url = play::reviews_url(ctx.endpoints, package_name, count);
  // Only the token's length is printed, never the token itself.
  print_line(fetching_line(url, token->size()));
  auto request = play::get_request(url, *token);
  request.max_body = net::caps::kReviews;
  auto response = play::send_request(request);
  if (!response)
    return fail(std::string(kNetworkError) + response.error());
  // The status is printed before it is judged, so refusals are logged too.
  print_line(status_line(response->status));
  if (!response->success()) {
    // E.g. a 403 reply fails with "Fetch reviews failed (403): " followed by net::refusal_detail
    // of the response.
    return fail(std::string(kFetchFailed) + std::to_string(response->status) +
                "): " + net::refusal_detail(*response));
  }
  if (response->body_error)
    return fail(net::unread_body_text(*response));
  auto document = net::read_json(response->body);
  if (!document)
    return fail(std::string(net::kDecodeError));
  const Json& reply = document->value;
  print_line(keys_line(reply));
  const Json* list = member(reply, "reviews");
  const bool empty = list == nullptr || !list->is_array() || list->empty();
  // The whole reply is printed only when no usable review list came back, to show what was
  // returned instead.
  if (empty)
    print_line(body_line(reply));
  // A reply without a reviews member gives an empty array; a non-array member gives one through
  // extract_reviews.
  return list != nullptr ? extract_reviews(*list, count) : Json::array();
}

} // namespace kestrava::commands
