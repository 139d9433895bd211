#pragma once
// Whole-file reads for the commands that send or parse a local file, failing with the operating
// system's own text ("No such file or directory").
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace kestrava::net {

// The file's bytes.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// The file's bytes, which must be UTF-8 text ("stream did not contain valid UTF-8" otherwise).
std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path);

// Opens the file for reading without loading it, for uploads that stream it: its size, or the
// system's text when it cannot be read (a directory answers "Is a directory").
std::expected<std::uint64_t, std::string> readable_file_size(const std::filesystem::path& path);

} // namespace kestrava::net
