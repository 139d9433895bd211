// Uploading a bundle into an edit and setting a track's release.
#include "publishing/releases.h"

#include <cmath>
#include <limits>

#include "main/commands.h"
#include "publishing/play_api.h"
#include "publishing/play_texts.h"

namespace kestrava::play {

// Strips one leading '+', rejects an empty rest, then builds the value digit by digit, refusing
// any character outside '0'–'9', so "+", "-1", "1.0" and "++1" all give nothing.
std::optional<std::uint64_t> parse_version_code(std::string_view text) {
  if (text.starts_with('+'))
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Overflow is checked before multiplying. For the last digit of 18446744073709551616, value
    // 1844674407370955161 exceeds (max − 6) / 10 = 1844674407370955160, so it fails, while a final
    // 5 just fits.
    if (value > (kMax - digit) / 10)
      return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::expected<std::uint64_t, std::string> release_version_code(std::string_view text) {
  auto code = parse_version_code(text);
  if (!code) {
    // The quoted text is the caller's original, so a leading '+' shows in the message.
    return std::unexpected(std::string(texts::kInvalidVersionCode) + std::string(text) + "'");
  }
  // "0", "+0" and "000" all parse to 0 and get the must-be-positive text instead.
  if (*code == 0)
    return std::unexpected(std::string(texts::kVersionCodeZero));
  return *code;
}

Json track_update_body(std::string_view track, std::uint64_t version_code,
                       std::optional<double> user_fraction) {
  Json release = Json::object();
  release["versionCodes"] = Json::array({version_code});
  // Any given fraction, even NaN or infinite, makes the release inProgress; only the userFraction
  // value then falls back to null.
  release["status"] = user_fraction ? "inProgress" : "completed";
  release["userFraction"] =
      user_fraction && std::isfinite(*user_fraction) ? Json(*user_fraction) : Json(nullptr);
  Json body = Json::object();
  body["track"] = std::string(track);
  body["releases"] = Json::array({release});
  return body;
}

} // namespace kestrava::play

namespace kestrava::commands {

CommandResult upload_bundle(CommandContext& ctx, const std::string& package_name,
                            const std::string& edit_id, const std::string& aab_path) {
  // upload_file gets both the read-failure and the refusal prefix; its error is returned
  // unchanged, and a success is read as an upload record.
  auto response = play::upload_file(ctx, play::bundle_upload_url(ctx.endpoints, package_name, edit_id),
                                    "application/octet-stream", aab_path,
                                    play::texts::kCannotReadAab, play::texts::kUploadBundleFailed);
  if (!response)
    return fail(response.error());
  return play::answer_record(*response, records::read_upload_response);
}

CommandResult get_track(CommandContext& ctx, const std::string& package_name,
                        const std::string& edit_id, const std::string& track) {
  // The builder receives the token from call_for_record, so the request is only made once a token
  // exists; the reply body is capped at net::caps::kPlayTrack as in update_track.
  return play::call_for_record(
      ctx,
      [&](const std::string& token) {
        auto request =
            play::get_request(play::track_url(ctx.endpoints, package_name, edit_id, track), token);
        request.max_body = net::caps::kPlayTrack;
        return request;
      },
      play::texts::kGetTrackFailed, records::read_track);
}

CommandResult update_track(CommandContext& ctx, const std::string& package_name,
                           const std::string& edit_id, const std::string& track,
                           const std::string& version_code, std::optional<double> user_fraction) {
  // The token is fetched before the version code is checked, so a token failure is reported even
  // when the version code is also bad.
  auto token = play::access_token(ctx);
  if (!token)
    return fail(token.error());
  auto code = play::release_version_code(version_code);
  if (!code)
    return fail(code.error());
  auto request = play::put_json(play::track_url(ctx.endpoints, package_name, edit_id, track),
                                *token, play::track_update_body(track, *code, user_fraction));
  request.max_body = net::caps::kPlayTrack;
  auto response = play::exchange(request, play::texts::kUpdateTrackFailed);
  if (!response)
    return fail(response.error());
  return play::answer_record(*response, records::read_track);
}

} // namespace kestrava::commands
