#pragma once
// The installed executable of this process. Read once, at the first call (start-up makes it),
// because after an update has replaced the file /proc/self/exe names the deleted old image,
// while a restart must start the new file at the same place.
#include <filesystem>

namespace kestrava::shell {

std::filesystem::path installed_executable();

}  // namespace kestrava::shell
