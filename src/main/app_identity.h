#pragma once
// The application's fixed identity and the one window it opens.
#include <string_view>

namespace kestrava::identity {

inline constexpr std::string_view kProductName = "Kestrava";
inline constexpr std::string_view kVersion = KESTRAVA_VERSION;
inline constexpr std::string_view kIdentifier = "com.durmelin.kestrava";
// The lower-case, hyphen-joined product slug.
inline constexpr std::string_view kSlug = "kestrava";

// The app scheme the embedded front end is served from: kestrava://app/index.html.
inline constexpr std::string_view kAppScheme = "kestrava";
inline constexpr std::string_view kAppOrigin = "kestrava://app";

}  // namespace kestrava::identity
