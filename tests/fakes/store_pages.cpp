#include "fakes/store_pages.h"

namespace kestrava::fakes {

std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string store_search_page(const std::vector<StoreApp>& apps) {
  std::string page =
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Search results</title>"
      "</head><body><main><section class=\"results\">\n";
  for (const auto& app : apps) {
    // The name sits on the tile; the filler keeps the next tile's name out of the stretch the
    // scan searches after this tile's link.
    page += "<div role=\"listitem\" class=\"tile\" aria-label=\"" + html_escape(app.name) +
            "\"><a class=\"tile-link\" href=\"/store/apps/details?id=" + app.id + "\">";
    page += "<span class=\"developer\">" + html_escape(app.developer) + "</span>";
    if (!app.rating.empty()) page += "<span class=\"rating\">" + html_escape(app.rating) + "</span>";
    page += "<span class=\"filler\">" + std::string(200, ' ') + "</span></a></div>\n";
  }
  return page + "</section></main></body></html>\n";
}

std::string store_details_page(const StoreApp& app) {
  std::string head = "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">\n";
  if (!app.name.empty()) {
    head += "<title>" + html_escape(app.name) + " - Apps on Google Play</title>\n";
    head += "<meta property=\"og:title\" content=\"" + html_escape(app.name) + "\">\n";
  }
  if (!app.description.empty())
    head += "<meta property=\"og:description\" content=\"" + html_escape(app.description) + "\">\n";
  if (!app.icon_url.empty())
    head += "<meta property=\"og:image\" content=\"" + html_escape(app.icon_url) + "\">\n";

  std::string data = "{\"@type\":\"SoftwareApplication\"";
  if (!app.category.empty()) data += ",\"applicationCategory\":\"" + app.category + "\"";
  if (!app.developer.empty()) data += ",\"author\":{\"name\":\"" + app.developer + "\"}";
  if (!app.rating.empty() || !app.rating_count.empty()) {
    data += ",\"aggregateRating\":{\"@type\":\"AggregateRating\"";
    if (!app.rating.empty()) data += ",\"ratingValue\":\"" + app.rating + "\"";
    if (!app.rating_count.empty()) data += ",\"ratingCount\":\"" + app.rating_count + "\"";
    data += "}";
  }
  if (!app.installs.empty()) data += ",\"numDownloads\":\"" + app.installs + "\"";
  data += "}";

  return head + "<script type=\"application/ld+json\">" + data + "</script>\n</head><body><main>\n" +
         "<h1>" + html_escape(app.name) + "</h1>\n<div class=\"developer\">" +
         html_escape(app.developer) + "</div>\n<p class=\"description\">" +
         html_escape(app.description) + "</p>\n</main></body></html>\n";
}

}  // namespace kestrava::fakes
