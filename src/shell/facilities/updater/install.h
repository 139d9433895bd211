#pragma once
// Installing a downloaded executable on Linux: a copy is staged beside the installed file, its
// signature is checked once more on exactly the staged bytes, and it is renamed over the
// installed file in one step, so a crash leaves either the old or the new program, never half
// of one. The running process keeps its old image; a restart starts the new one.
#include <expected>
#include <filesystem>
#include <string>

#include "shell/facilities/updater/minisign.h"

namespace kestrava::shell::updater {

std::expected<void, std::string> install_executable(const std::filesystem::path& download,
                                                    const std::filesystem::path& target,
                                                    const PublicKey& key,
                                                    const Signature& signature);

}  // namespace kestrava::shell::updater
