#pragma once
// search_play_store: the public store search page for a query, scanned for app ids and names.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "main/command_result.h"
#include "net/http_client.h"

namespace kestrava::storepages {

inline constexpr std::string_view kSearchUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/122.0.0.0 Safari/537.36";
inline constexpr std::string_view kNetworkErrorPrefix = "Network error: ";

inline constexpr std::size_t kDefaultSearchResults = 10;
inline constexpr std::size_t kMaxSearchResults = 50;

// maxResults absent: 10; above 50: 50.
std::size_t search_limit(std::optional<std::uint64_t> max_results);

// GET {store_base}/store/search?q={query, percent-encoded byte by byte}&c=apps&hl=en&gl=us.
net::HttpRequest build_search_request(std::string_view store_base, std::string_view query);

struct SearchResult {
  std::string package_name;
  std::string app_name;
};

// Every app collected from the page (may exceed the limit by the rule that each scan examines
// one occurrence before it checks the limit); the caller cuts the list.
std::vector<SearchResult> scan_search_page(std::string_view page, std::size_t limit);

// For a success reply whose page could not be read whole (over the body cap, or broken off),
// what happened, as "Page not read (status N): REASON"; none when the page arrived.
std::optional<std::string> unread_page_text(const net::HttpResponse& response);

// The SearchResults record for a reply: the error-status form, or the scan of the body.
Json search_reply(const net::HttpResponse& response, std::size_t limit);

}  // namespace kestrava::storepages
