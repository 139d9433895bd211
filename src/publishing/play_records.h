#pragma once
#include <optional>
#include <string>

namespace kestrava {

// A store listing in one language. Every key is optional.
struct Listing {
  std::optional<std::string> language;
  std::optional<std::string> title;
  std::optional<std::string> short_description;
  std::optional<std::string> full_description;
};

// The app's details. `privacy_policy_url` is read from Google and never written.
struct AppDetails {
  std::optional<std::string> default_language;
  std::optional<std::string> contact_email;
  std::optional<std::string> contact_phone;
  std::optional<std::string> contact_website;
  std::optional<std::string> privacy_policy_url;
};

}  // namespace kestrava
