#pragma once
// Pure parts of the review fetch.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "main/command_result.h"

namespace kestrava::reviews {

inline constexpr std::uint32_t kMaxReviews = 100;

// The count asked for: the given one below 100, else 100.
std::uint32_t review_count(std::optional<std::uint32_t> max_results);

// One ReviewItem ({authorName, starRating, comment, lastModifiedSeconds}) per review whose first
// comment is a user comment, in the reply's order, at most `limit` of them: a reply listing more
// reviews than were asked for gets no more than the count asked for.
Json extract_reviews(const Json& reviews, std::size_t limit = kMaxReviews);

// The diagnostic lines written to standard output.
std::string fetching_line(const std::string& url, std::size_t token_length);
std::string status_line(long status);
std::string keys_line(const Json& reply);
// The compact reply, cut to at most 500 bytes on a character boundary.
std::string body_line(const Json& reply);

} // namespace kestrava::reviews
