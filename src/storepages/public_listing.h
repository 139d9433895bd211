#pragma once
// fetch_public_listing: what the public store details page of one app shows about it.
#include <string>
#include <string_view>

#include "main/command_result.h"
#include "net/http_client.h"

namespace kestrava::storepages {

inline constexpr std::string_view kListingUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";
inline constexpr std::size_t kMaxDescriptionBytes = 300;

// GET {store_base}/store/apps/details?id={package name, percent-encoded}&hl=en&gl=us. Store ids
// (letters, digits, dots, underscores) pass unchanged; anything else cannot add query parameters.
net::HttpRequest build_listing_request(std::string_view store_base, std::string_view package_name);

// The PublicListing record read from a details page.
Json parse_listing_page(std::string_view package_name, std::string_view page);

// The PublicListing record for a reply: the error-status form, or the fields of the body.
Json listing_reply(std::string_view package_name, const net::HttpResponse& response);

}  // namespace kestrava::storepages
