// Uploading, listing and deleting the store images of one listing language inside an edit.
#include "graphics/store_images.h"

#include "main/commands.h"
#include "net/json_reader.h"
#include "publishing/play_api.h"

namespace kestrava::graphics {
namespace {

// The first prefix is used when the local file cannot be read, the second when the upload fails.
constexpr std::string_view kCannotReadImage = "Cannot read image: ";
constexpr std::string_view kUploadImageFailed = "Upload image failed: ";
constexpr std::string_view kDeleteImagesFailed = "Delete images failed: ";

} // namespace

std::string image_content_type(std::string_view file_path) {
  // The check is case-sensitive and looks only at the suffix: "shot.PNG" and "shot.webp" are both
  // sent as "image/jpeg".
  return file_path.ends_with(".png") ? "image/png" : "image/jpeg";
}

// Example: {"images":[{"url":"a"},{},"x"]} yields ["a"]; a non-object reply or a missing or
// non-array `images` yields an empty array.
Json image_urls(const Json& reply) {
  Json urls = Json::array();
  if (!reply.is_object())
    return urls;
  auto images = reply.find("images");
  if (images == reply.end() || !images->is_array())
    return urls;
  for (const auto& image : *images) {
    if (!image.is_object())
      continue;
    auto url = image.find("url");
    if (url != image.end() && url->is_string())
      urls.push_back(*url);
  }
  return urls;
}

} // namespace kestrava::graphics

namespace kestrava::commands {

CommandResult upload_image(CommandContext& ctx, const std::string& package_name,
                           const std::string& edit_id, const std::string& image_type,
                           const std::string& file_path, const std::string& language) {
  using namespace graphics;
  // The file is refused before sending when it exceeds kMaxImageUploadBytes.
  auto response = play::upload_file(
      ctx, play::image_upload_url(ctx.endpoints, package_name, edit_id, language, image_type),
      image_content_type(file_path), file_path, kCannotReadImage, kUploadImageFailed,
      kMaxImageUploadBytes);
  if (!response)
    return fail(response.error());
  // A successful upload answers JSON null; the reply's content is not used.
  return Json(nullptr);
}

CommandResult list_images(CommandContext& ctx, const std::string& package_name,
                          const std::string& edit_id, const std::string& image_type,
                          const std::string& language) {
  // Without an access token no request is built, and the token error is the answer.
  auto token = play::access_token(ctx);
  if (!token)
    return fail(token.error());
  auto request = play::get_request(
      play::images_url(ctx.endpoints, package_name, edit_id, language, image_type), *token);
  // A refusal means "no images" whatever it says.
  request.on_body_start = net::body_only_on_success;
  // Caps how much of the list reply is read.
  request.max_body = net::caps::kImageList;
  auto response = play::send_request(request);
  if (!response)
    return fail(response.error());
  // A refusal of any kind means "no images" to the page.
  if (!response->success())
    return Json::array();
  // A 2xx whose body could not be fully read is a failure, not an empty list.
  if (response->body_error)
    return fail(net::unread_body_text(*response));
  auto reply = net::read_json(response->body);
  if (!reply)
    return fail(std::string(net::kDecodeError));
  // An ill-shaped list decodes to an empty or partial array rather than an error.
  return graphics::image_urls(reply->value);
}

CommandResult delete_all_images(CommandContext& ctx, const std::string& package_name,
                                const std::string& edit_id, const std::string& image_type,
                                const std::string& language) {
  // The request builder receives the access token and captures the command's arguments by
  // reference.
  return play::call_without_answer(
      ctx,
      [&](const std::string& token) {
        return play::delete_request(
            play::images_url(ctx.endpoints, package_name, edit_id, language, image_type), token);
      },
      graphics::kDeleteImagesFailed);
}

} // namespace kestrava::commands
