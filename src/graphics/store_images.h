#pragma once
// Pure parts of the store-image commands.
#include <cstdint>
#include <string>
#include <string_view>

#include "main/command_result.h"

namespace kestrava::graphics {

// "image/png" for a path ending in ".png" (lower case), else "image/jpeg"; the content is not
// looked at.
std::string image_content_type(std::string_view file_path);

// Google takes no store image above 8 MB; a file of more than 15 MiB is surely none and is not
// sent.
inline constexpr std::uint64_t kMaxImageUploadBytes = 15 * 1024 * 1024;

// The addresses in a list reply: the `url` text of each object in `images`, in order; anything
// else gives nothing.
Json image_urls(const Json& reply);

} // namespace kestrava::graphics
