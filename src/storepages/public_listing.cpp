/*
 * Builds the store details request for one package and turns the reply into one flat record of
 * strings. Each field is read by trying text markers in turn: the first that matches wins, and an
 * empty string is used when none match. An error status or an unread body gives the same record
 * with every field empty and fetchError set. Only a failed send fails the command.
 */
#include "storepages/public_listing.h"

#include "main/commands.h"
#include "storepages/store_search.h"
#include "storepages/store_text.h"
#include "storepages/unicode_text.h"

namespace kestrava::storepages {
namespace {

using Found = std::optional<std::string>;

// Trimmed and without double quotes at either end, as the bare-number sources are read.
std::string unquoted(const std::string& value) {
  return std::string(strip_quotes(text::trim_white_space(value)));
}

std::string app_name(std::string_view page) {
  // The og:title meta tag is preferred. The page title is used only when it ends with the store's
  // fixed suffix, which is left out of the name.
  if (Found v = extract_meta_content(page, "property=\"og:title\"")) return *v;
  if (Found v = extract_between(page, "<title>", " - Apps on Google Play</title>")) return *v;
  return "";
}

std::string description(std::string_view page) {
  Found v = extract_meta_content(page, "property=\"og:description\"");
  if (!v) v = extract_meta_content(page, "name=\"description\"");
  if (!v) return "";
  // Above 300 bytes the text is cut back to a character boundary at or below 300, so no UTF-8
  // sequence is split. Then "..." is added, giving at most 303 bytes.
  if (v->size() > kMaxDescriptionBytes) {
    v->resize(text::floor_char_boundary(*v, kMaxDescriptionBytes));
    v->append("...");
  }
  return *v;
}

std::string rating(std::string_view page) {
  // The text from "aggregateRating" to the first following } is wrapped in braces again and
  // searched for a quoted ratingValue. An unquoted value there is not matched and falls through to
  // the next source.
  if (Found block = extract_between(page, "\"aggregateRating\"", "}")) {
    const std::string wrapped = "{" + *block + "}";
    if (Found v = extract_between(wrapped, "\"ratingValue\":\"", "\"")) return *v;
  }
  // A bare value such as "ratingValue":4.3, is trimmed and unquoted, then kept only if it parses
  // as a float.
  if (Found v = extract_between(page, "\"ratingValue\":", ",")) {
    const std::string value = unquoted(*v);
    if (parses_as_float(value)) return value;
  }
  if (Found v = extract_between(page, "star rating\" content=\"", "\"")) return *v;
  // A phrase such as "Rated 4.5 stars" counts only when the number is at most five bytes long and
  // parses as a float.
  if (Found v = extract_between(page, "Rated ", " stars")) {
    if (v->size() <= 5 && parses_as_float(*v)) return *v;
  }
  // The key "score" is generic, so its value must also parse as a float between 1.0 and 5.0.
  if (Found v = extract_between(page, "\"score\":", ",")) {
    const std::string value = unquoted(*v);
    if (parses_as_float_between(value, 1.0, 5.0)) return value;
  }
  return "";
}

std::string rating_count(std::string_view page) {
  // The quoted form is tried first, so "ratingCount":"123" gives 123. The bare forms that follow
  // are only trimmed and unquoted. Only the reviews form must also parse as an unsigned integer.
  if (Found v = extract_between(page, "\"ratingCount\":\"", "\"")) return *v;
  if (Found v = extract_between(page, "\"ratingCount\":", ",")) return unquoted(*v);
  if (Found v = extract_between(page, "\"userRatingCount\":", ",")) return unquoted(*v);
  if (Found v = extract_between(page, "reviews\":", ",")) {
    const std::string value = unquoted(*v);
    if (parses_as_u64(value)) return value;
  }
  return "";
}

std::string installs(std::string_view page) {
  if (Found v = extract_between(page, "\"numDownloads\":\"", "\"")) return *v;
  if (Found v = extract_between(page, "\"installCount\":\"", "\"")) return *v;
  // Reads the cell after a Downloads label. Stray > characters left from the next tag are skipped,
  // and the value is kept only when it holds + or a comma, as in 10,000+.
  if (Found v = extract_between(page, ">Downloads</div>", "</div>")) {
    std::string_view value = *v;
    while (!value.empty() && value.front() == '>') value.remove_prefix(1);
    if (value.find_first_of("+,") != std::string_view::npos) return std::string(value);
  }
  return "";
}

Json listing_record(std::string_view package_name, std::string app_name, std::string developer,
                    std::string description, std::string rating, std::string rating_count,
                    std::string installs, std::string category, std::string icon_url,
                    Json fetch_error) {
  Json record = Json::object();
  record["packageName"] = std::string(package_name);
  record["appName"] = std::move(app_name);
  record["developer"] = std::move(developer);
  record["description"] = std::move(description);
  record["rating"] = std::move(rating);
  record["ratingCount"] = std::move(rating_count);
  record["installs"] = std::move(installs);
  record["category"] = std::move(category);
  // lastUpdated is always an empty string; no source fills it.
  record["lastUpdated"] = "";
  record["iconUrl"] = std::move(icon_url);
  record["fetchError"] = std::move(fetch_error);
  return record;
}

}  // namespace

net::HttpRequest build_listing_request(std::string_view store_base, std::string_view package_name) {
  net::HttpRequest request;
  request.method = "GET";
  request.url = std::string(store_base) + "/store/apps/details?id=" +
                net::encode_query_component(package_name) + "&hl=en&gl=us";
  request.headers = {{"User-Agent", std::string(kListingUserAgent)}};
  request.max_body = net::caps::kStorePage;
  return request;
}

Json parse_listing_page(std::string_view package_name, std::string_view page) {
  return listing_record(
      package_name, app_name(page),
      extract_between(page, "\"author\":{\"name\":\"", "\"").value_or(""), description(page),
      rating(page), rating_count(page), installs(page),
      extract_between(page, "\"applicationCategory\":\"", "\"").value_or(""),
      extract_meta_content(page, "property=\"og:image\"").value_or(""), nullptr);
}

Json listing_reply(std::string_view package_name, const net::HttpResponse& response) {
  // Any status that is not a success gives the empty record. For example, 404 gives fetchError
  // "HTTP 404: App may not exist or page is unavailable".
  if (!response.success()) {
    return listing_record(package_name, "", "", "", "", "", "", "", "",
                          "HTTP " + std::to_string(response.status) +
                              ": App may not exist or page is unavailable");
  }
  // A body that broke off or was over its cap is reported, not parsed.
  if (auto unread = unread_page_text(response))
    return listing_record(package_name, "", "", "", "", "", "", "", "", std::move(*unread));
  // Bytes that are not valid UTF-8 are converted lossily before the text scans run.
  return parse_listing_page(package_name, net::lossy_utf8(response.body));
}

}  // namespace kestrava::storepages

namespace kestrava::commands {

CommandResult fetch_public_listing(CommandContext& ctx, const std::string& package_name) {
  const auto request = storepages::build_listing_request(ctx.endpoints.store_base, package_name);
  auto response = net::send(request);
  // Only a failed send fails the command. Any reply, including an error status, comes back as a
  // listing record.
  if (!response) return fail(std::string(storepages::kNetworkErrorPrefix) + response.error().message);
  return storepages::listing_reply(package_name, *response);
}

}  // namespace kestrava::commands
