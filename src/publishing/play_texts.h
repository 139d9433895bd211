/*
 * Gathers every fixed text the Play commands answer with, as string_view constants that callers
 * copy into std::string before appending. The failure prefixes end in ": " so the appended detail
 * reads as the reason. The version-code texts serve release_version_code, and the existence texts
 * come as start and end pieces meant to surround an inserted value.
 */
#pragma once
// The texts the Play commands answer with, in one place. A refusal is its prefix followed directly
// by Google's reply body.
#include <string_view>

namespace kestrava::play::texts {

inline constexpr std::string_view kCreateEditFailed = "Create edit failed: ";
inline constexpr std::string_view kValidateFailed = "Validate failed: ";
inline constexpr std::string_view kCommitFailed = "Commit failed: ";
inline constexpr std::string_view kDeleteEditFailed = "Delete edit failed: ";
inline constexpr std::string_view kGetListingFailed = "Get listing failed: ";
inline constexpr std::string_view kUpdateListingFailed = "Update listing failed: ";
inline constexpr std::string_view kGetDetailsFailed = "Get details failed: ";
inline constexpr std::string_view kUpdateDetailsFailed = "Update details failed: ";
inline constexpr std::string_view kUploadBundleFailed = "Upload bundle failed: ";
inline constexpr std::string_view kGetTrackFailed = "Get track failed: ";
inline constexpr std::string_view kUpdateTrackFailed = "Update track failed: ";

// Handed to upload_file together with kUploadBundleFailed, which takes both prefixes for the
// bundle upload.
inline constexpr std::string_view kCannotReadAab = "Cannot read AAB: ";

inline constexpr std::string_view kInvalidVersionCode = "Invalid version code: '"; // + text + "'"
// A complete message with nothing appended, returned when the version code parses to exactly 0.
inline constexpr std::string_view kVersionCodeZero =
    "Version code must be positive (got 0). Did the AAB upload return a valid version code?";

// The existence check words its failures itself.
inline constexpr std::string_view kExistsNetworkError =
    "Network error contacting Google Play API: ";
inline constexpr std::string_view kExistsUnauthorized =
    "Authentication failed (401). The service account credentials may be invalid or the key may "
    "need to be rotated. API response: ";
inline constexpr std::string_view kExistsForbiddenStart =
    "Permission denied (403). The service account does not have access to '";
// Closes the quote opened by kExistsForbiddenStart and ends ready for the API response to follow
// it.
inline constexpr std::string_view kExistsForbiddenEnd =
    "'. Make sure you've invited the service account email as an Admin in Google Play Console → "
    "Users and Permissions, and that permissions have had time to activate (can take up to 24-36 "
    "hours). API response: ";
inline constexpr std::string_view kExistsApiErrorStart = "Google Play API error (HTTP ";
// With kExistsApiErrorStart it encloses the HTTP status, e.g. "Google Play API error (HTTP 500): "
// before whatever is appended.
inline constexpr std::string_view kExistsApiErrorEnd = "): ";

} // namespace kestrava::play::texts
