/*
 * Builds the store search request and reads package ids, with names where it can, from the
 * returned HTML. The primary scan follows links to app detail pages and names each app from an
 * aria-label or title attribute near its link. When that finds fewer than five apps, a fallback
 * scans script literals that begin at "com." for bare ids. Both scans share one set of ids already
 * taken, so each id appears once, and both stop at the limit. search_reply wraps the results with
 * a count and a debug text. Error statuses and unread bodies come back as empty results.
 */
#include "storepages/store_search.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "main/commands.h"
#include "storepages/store_text.h"
#include "storepages/unicode_text.h"

namespace kestrava::storepages {
namespace {

constexpr std::string_view kDetailsMarker = "/store/apps/details?id=";
// Ids of up to 199 bytes are accepted. A candidate is given up on as soon as it passes that
// length.
constexpr std::size_t kMaxIdBytes = 199;
constexpr std::size_t kMinPrimaryIdBytes = 4;
constexpr std::size_t kMinFallbackIdBytes = 6;
// The app name is looked for from 500 bytes before the link marker to 200 bytes past the end of
// the id.
constexpr std::size_t kNameWindowBefore = 500;
constexpr std::size_t kNameWindowAfter = 200;
// The primary scan needs this many apps, or the fallback scan runs.
constexpr std::size_t kFallbackThreshold = 5;

struct FallbackMarkers {
  std::string_view start;
  std::string_view end;
};
// Each pair is an opening that ends in "com." and the text that closes the id. The third pair is
// the first quoted form with each quote escaped by a backslash.
constexpr std::array<FallbackMarkers, 3> kFallbackMarkers = {{
    {",[\"com.", "\"]"},
    {"[\"com.", "\""},
    {"\\\"com.", "\\\""},
}};

bool is_id_char(char32_t c) { return c == '.' || c == '_' || text::is_alphanumeric(c); }

// The candidate page[begin, end) once trimmed, when it is an acceptable id: min_bytes to 199
// bytes of alphanumerics, "." and "_" with at least one ".". Reads at most the leading white
// space, 200 bytes of id and the white space after it, so that a long candidate costs no more
// than the white space it holds.
std::optional<std::string_view> acceptable_id(std::string_view page, std::size_t begin,
                                              std::size_t end, std::size_t min_bytes) {
  // Decoding is bounded by end, so a multibyte character is never read past the candidate.
  const std::string_view span = page.substr(0, end);
  const std::size_t first = begin + text::white_space_run_forward(span, begin);
  std::size_t at = first;
  bool has_dot = false;
  while (at < end) {
    std::size_t length = 1;
    const char32_t c = text::decode_at(span, at, length);
    if (!is_id_char(c)) break;
    has_dot = has_dot || c == '.';
    at += length;
    if (at - first > kMaxIdBytes) return std::nullopt;
  }
  // Only white space may follow the id up to end. For example, "com.a.b?x" is rejected, because ?
  // is neither an id character nor white space.
  if (at + text::white_space_run_forward(span, at) != end) return std::nullopt;
  // For example, "abc" fails for want of a dot, and "a.b" has only 3 bytes, under the primary
  // minimum of 4.
  if (at - first < min_bytes || !has_dot) return std::nullopt;
  return page.substr(first, at - first);
}

// Finds the first occurrence of a set of bytes (or of a marker) at or after a position that only
// ever grows, remembering the last answer: a page with many openings and no closing is searched
// once, not once per opening.
class ForwardFinder {
 public:
  ForwardFinder(std::string_view page, std::string_view what, bool any_of)
      : page_(page), what_(what), any_of_(any_of) {}

  std::size_t next_at_or_after(std::size_t from) {
    // A new search runs only the first time, or when the remembered hit lies before from. A
    // remembered npos is kept, because nothing can be found further on either.
    if (!searched_ || (found_ != std::string_view::npos && found_ < from)) {
      found_ = any_of_ ? page_.find_first_of(what_, from) : page_.find(what_, from);
      searched_ = true;
    }
    return found_;
  }

 private:
  std::string_view page_;
  std::string_view what_;
  bool any_of_;
  bool searched_ = false;
  std::size_t found_ = std::string_view::npos;
};

std::string name_near(std::string_view page, std::size_t marker_at, std::size_t raw_length) {
  // The window is clamped to the page, and both ends are moved back to character boundaries so the
  // substring never splits a UTF-8 sequence.
  std::size_t from = marker_at >= kNameWindowBefore ? marker_at - kNameWindowBefore : 0;
  std::size_t to = std::min(page.size(), marker_at + raw_length + kNameWindowAfter);
  from = text::floor_char_boundary(page, from);
  to = text::floor_char_boundary(page, to);
  const std::string_view window = page.substr(from, to - from);
  // An aria-label is preferred to a title. In each case the first match in the window is used.
  if (auto name = extract_quoted_value(window, "aria-label")) return std::move(*name);
  if (auto name = extract_quoted_value(window, "title")) return std::move(*name);
  return "";
}

}  // namespace

std::size_t search_limit(std::optional<std::uint64_t> max_results) {
  // With no maximum the default count is used. A larger request is capped at kMaxSearchResults,
  // and 0 stays 0.
  if (!max_results) return kDefaultSearchResults;
  return static_cast<std::size_t>(std::min<std::uint64_t>(*max_results, kMaxSearchResults));
}

net::HttpRequest build_search_request(std::string_view store_base, std::string_view query) {
  net::HttpRequest request;
  request.method = "GET";
  request.url = std::string(store_base) + "/store/search?q=" + net::encode_query_component(query) +
                "&c=apps&hl=en&gl=us";
  request.headers = {{"User-Agent", std::string(kSearchUserAgent)},
                     {"Accept", "text/html,application/xhtml+xml"},
                     {"Accept-Language", "en-US,en;q=0.9"}};
  request.max_body = net::caps::kStorePage;
  return request;
}

std::vector<SearchResult> scan_search_page(std::string_view page, std::size_t limit) {
  std::vector<SearchResult> results;
  std::unordered_set<std::string_view> taken;

  // Primary scan: links to app pages, named from the markup around them.
  {
    // An id in a link ends at the first double quote, ampersand, single quote or backslash after
    // it.
    ForwardFinder terminators(page, "\"&'\\", true);
    std::size_t position = 0;
    for (;;) {
      const std::size_t marker_at = page.find(kDetailsMarker, position);
      if (marker_at == std::string_view::npos) break;
      const std::size_t raw_begin = marker_at + kDetailsMarker.size();
      const std::size_t raw_end = terminators.next_at_or_after(raw_begin);
      // Without a terminator here there is none after any later marker either.
      if (raw_end == std::string_view::npos) break;
      // The insert into taken turns away an id that was already found, so only its first
      // occurrence is kept, with that occurrence's name.
      if (auto id = acceptable_id(page, raw_begin, raw_end, kMinPrimaryIdBytes);
          id && taken.insert(*id).second) {
        results.push_back({std::string(*id), name_near(page, marker_at, raw_end - raw_begin)});
      }
      // The next marker search resumes one character past the start of the id, moved forward to a
      // character boundary.
      position = text::ceil_char_boundary(page, raw_begin + 1);
      if (position >= page.size()) break;
      // Each pass adds at most one result, so this check keeps the primary scan from going over
      // the limit.
      if (results.size() >= limit) break;
    }
  }

  // Fallback: ids that stand in script literals, without names.
  if (results.size() < kFallbackThreshold) {
    for (const auto& markers : kFallbackMarkers) {
      ForwardFinder ends(page, markers.end, false);
      std::size_t position = 0;
      bool limit_reached = false;
      for (;;) {
        const std::size_t start_at = page.find(markers.start, position);
        if (start_at == std::string_view::npos) break;
        // Every start marker ends in "com.", so stepping back four bytes puts the candidate at
        // that "com.", which is where the id begins.
        const std::size_t candidate = start_at + markers.start.size() - 4;  // at "com."
        const std::size_t end_at = ends.next_at_or_after(candidate);
        if (end_at == std::string_view::npos) break;
        if (auto id = acceptable_id(page, candidate, end_at, kMinFallbackIdBytes);
            id && taken.insert(*id).second) {
          results.push_back({std::string(*id), ""});
        }
        // The scan resumes after the whole start marker, whether or not the candidate was taken.
        position = start_at + markers.start.size();
        if (results.size() >= limit) {
          limit_reached = true;
          break;
        }
      }
      // Once the limit is reached, no later marker pair is tried.
      if (limit_reached || results.size() >= limit) break;
    }
  }
  return results;
}

std::optional<std::string> unread_page_text(const net::HttpResponse& response) {
  if (!response.body_error) return std::nullopt;
  // A body over its cap is described by that cap. Any other body error quotes its own reason.
  const std::string reason =
      response.body_too_large
          ? net::too_large_text(response.max_body)
          : "the reply broke off (" + *response.body_error + ")";
  return "Page not read (status " + std::to_string(response.status) + "): " + reason;
}

Json search_reply(const net::HttpResponse& response, std::size_t limit) {
  Json reply = Json::object();
  auto empty_reply = [&reply](std::string debug) {
    reply["results"] = Json::array();
    reply["totalFound"] = 0;
    reply["htmlLength"] = 0;
    reply["debugInfo"] = std::move(debug);
    return reply;
  };
  // An error status skips the scan and reports zero results with zero length.
  if (!response.success()) {
    return empty_reply("HTTP " + std::to_string(response.status) +
                       " \xE2\x80\x94 Play Store returned error");
  }
  // An unread page is not an empty one: "no results from 0 bytes" would blame the store.
  if (auto unread = unread_page_text(response)) return empty_reply(std::move(*unread));
  const std::string page = net::lossy_utf8(response.body);
  auto results = scan_search_page(page, limit);
  // totalFound counts the results the scans returned. htmlLength is the byte size of the text
  // after lossy conversion.
  const std::size_t total = results.size();
  const std::string status = std::to_string(response.status);
  const std::string length = std::to_string(page.size());
  std::string debug =
      total == 0 ? "No results extracted from " + length + " bytes of HTML (status " + status +
                       "). Play Store may be blocking scraping or returning JS-only content."
                 : "Found " + std::to_string(total) + " unique apps from " + length +
                       " bytes (status " + status + ")";
  if (results.size() > limit) results.resize(limit);

  Json list = Json::array();
  for (auto& r : results) {
    Json item = Json::object();
    item["packageName"] = std::move(r.package_name);
    item["appName"] = std::move(r.app_name);
    list.push_back(std::move(item));
  }
  reply["results"] = std::move(list);
  reply["totalFound"] = total;
  reply["htmlLength"] = page.size();
  reply["debugInfo"] = std::move(debug);
  return reply;
}

}  // namespace kestrava::storepages

namespace kestrava::commands {

CommandResult search_play_store(CommandContext& ctx, const std::string& query,
                                std::optional<std::uint64_t> max_results) {
  const auto request = storepages::build_search_request(ctx.endpoints.store_base, query);
  auto response = net::send(request);
  // Only a failed send fails the command. An error status comes back as an empty result list with
  // its debug text.
  if (!response) return fail(std::string(storepages::kNetworkErrorPrefix) + response.error().message);
  return storepages::search_reply(*response, storepages::search_limit(max_results));
}

}  // namespace kestrava::commands
