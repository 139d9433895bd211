#pragma once
// Store pages of invented apps, in the markup the app's store scans read: a search page of result
// tiles (ids and names) and a details page (name, developer, description, rating, review count,
// installs, category, icon). Empty fields are left out of the page, so they read back empty.
// Names longer than 100 bytes once escaped cannot be read from a tile; texts must not hold double quotes
// where the scan reads up to one (developer, rating, review count, installs, category).
#include <string>
#include <vector>

namespace kestrava::fakes {

struct StoreApp {
  std::string id;
  std::string name;
  std::string developer;
  std::string rating;        // "4.5"
  std::string rating_count;  // "1234"
  std::string installs;      // "100,000+"
  std::string category;      // "HEALTH_AND_FITNESS"
  std::string description;
  std::string icon_url;
};

std::string store_search_page(const std::vector<StoreApp>& apps);
std::string store_details_page(const StoreApp& app);

// The six characters the page scans decode back (&, <, >, ", ').
std::string html_escape(const std::string& text);

}  // namespace kestrava::fakes
