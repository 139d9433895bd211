#pragma once
// The updater's requests: the manifest, and the new executable streamed to a file. Error texts
// say what went wrong in words the updater widget recognises ("network", "timed out", the HTTP
// status such as "404").
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kestrava::shell::updater {

// Largest manifest read; largest download accepted.
inline constexpr std::size_t kMaxManifest = 1024u * 1024u;
inline constexpr std::uint64_t kMaxDownload = 1024ull * 1024u * 1024u;

// `cancel` (when given) abandons the request within about a second of being set.
std::expected<std::string, std::string> fetch_manifest(const std::string& url,
                                                       const std::atomic<bool>* cancel = nullptr);

struct DownloadEvent {
  enum class Kind { started, progress, finished } kind;
  std::optional<std::uint64_t> content_length;  // started
  std::uint64_t chunk_length = 0;               // progress
};

// Streams the body of `url` into `file` (created 0600). Progress chunks are gathered into
// events of at least `progress_step` bytes (and one for the rest). `cancel` stops it.
std::expected<void, std::string> download(const std::string& url, const std::filesystem::path& file,
                                          const std::function<void(const DownloadEvent&)>& on_event,
                                          const std::atomic<bool>& cancel,
                                          std::uint64_t progress_step = 256 * 1024);

}  // namespace kestrava::shell::updater
