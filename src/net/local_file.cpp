/*
 * Reads whole files into memory under a byte cap and words that cap for error texts. read_file
 * opens the path through open_regular_file, so only a regular file is ever read, then read_rest
 * copies it in 64 KiB chunks until the end. read_text_file runs read_file and adds a UTF-8 check
 * on the finished bytes. size_text names the cap in the largest unit that divides it exactly.
 */
#include "net/local_file.h"

#include <utility>

#include "net/http_client.h"

namespace kestrava::net {

std::string size_text(std::uint64_t bytes) {
  // A unit is taken only for an exact multiple: 1048576 gives "1 MiB", 2048 gives "2 KiB", and
  // 1536 gives "1536 bytes" because 1536 % 1024 is 512.
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string larger_than_text(std::uint64_t max_bytes) {
  return "the file is larger than " + size_text(max_bytes);
}

std::expected<std::string, std::string> read_rest(RegularFile& file, std::uint64_t max_bytes) {
  // The size seen at open refuses an oversized file before any byte is read, and the same size
  // sizes the reservation.
  if (file.size() > max_bytes) return std::unexpected(larger_than_text(max_bytes));
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(file.size()));
  char buffer[64 * 1024];
  for (;;) {
    auto got = file.read_some(buffer, sizeof buffer);
    // A failed read ends the whole read with the system's text for the error number, dropping the
    // bytes already gathered.
    if (!got) return std::unexpected(system_text(got.error()));
    if (*got == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (bytes.size() + *got > max_bytes) return std::unexpected(larger_than_text(max_bytes));
    bytes.append(buffer, *got);
  }
  return bytes;
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path,
                                                  std::uint64_t max_bytes, Links links) {
  auto file = open_regular_file(path, OpenRequest{.links = links});
  if (!file) return std::unexpected(std::move(file.error().text));
  return read_rest(*file, max_bytes);
}

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path,
                                                       std::uint64_t max_bytes) {
  auto bytes = read_file(path, max_bytes);
  // An open failure or the size error passes through unchanged, before any UTF-8 check.
  if (!bytes) return bytes;
  if (!is_utf8(*bytes))
    return std::unexpected(std::string("stream did not contain valid UTF-8"));
  return bytes;
}

}  // namespace kestrava::net
