/*
 * Serves the front end compiled into the executable. A request path is first cleaned by
 * normalize_request_path, then AssetTable::lookup tries it and its fallbacks against an index
 * sorted by path. The entry that answers is Brotli-decoded on each request and labelled by
 * content_type_for. The table keeps only pointers into the embedded entries, so those entries must
 * outlive it; the static array behind embedded_assets does.
 */
#include "main/asset_table.h"

#include <algorithm>
#include <array>

#include <brotli/decode.h>

#include "main/hex.h"

namespace kestrava {
namespace {

// Plain suffix test; the size check keeps substr from being given a start past the end of the
// text.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::string> normalize_request_path(std::string_view raw) {
  // Query and fragment are cut before decoding, so an escaped "%3F" stays part of the path instead
  // of ending it.
  raw = raw.substr(0, raw.find_first_of("?#"));
  std::string path;
  path.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '%') {
      // An escape needs two more characters after the percent sign: "/a%4" fails here, while
      // "/a%41" decodes to "/aA".
      if (i + 2 >= raw.size()) return std::nullopt;
      int high = hex_value(raw[i + 1]);
      int low = hex_value(raw[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    auto byte = static_cast<unsigned char>(c);
    // Checked after decoding, so "%00" or "%5C" is refused just like a raw NUL or backslash.
    if (byte < 0x20 || byte == 0x7f || c == '\\') return std::nullopt;
    path.push_back(c);
  }
  if (path.empty() || path.front() != '/') return std::nullopt;
  // Reject every dot segment instead of resolving it: the front end never produces one.
  std::size_t start = 1;
  // Walks every segment between slashes, including the empty last one after a trailing slash;
  // "/a/%2e%2e/b" decodes to "/a/../b" and is refused here.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view segment(path.data() + start, end - start);
    if (segment == "." || segment == "..") return std::nullopt;
    start = end + 1;
  }
  return path;
}

std::string_view content_type_for(std::string_view path) {
  struct Kind {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array<Kind, 14> kinds{{
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  // The first suffix match wins and the comparison is case-sensitive, so "logo.PNG" falls through
  // to application/octet-stream.
  for (const auto& kind : kinds)
    if (ends_with(path, kind.extension)) return kind.type;
  return "application/octet-stream";
}

std::optional<std::string> brotli_decode(std::span<const unsigned char> data) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  std::array<unsigned char, 64 * 1024> chunk;
  const uint8_t* next_in = data.data();
  std::size_t available_in = data.size();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Output is collected in 64 KiB chunks. The loop stops on success, on error, or when the decoder
  // wants more input, which for a complete buffer means the stream is truncated.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t* next_out = chunk.data();
    std::size_t available_out = chunk.size();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
  }
  // The state is freed before the result is judged, so neither return path leaks it.
  BrotliDecoderDestroyInstance(state);
  // Trailing bytes after the stream's end mean the entry is not what the build wrote.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) return std::nullopt;
  return out;
}

AssetTable::AssetTable(std::span<const EmbeddedAsset> entries) {
  index_.reserve(entries.size());
  for (const auto& entry : entries) index_.push_back(&entry);
  // Sorting the pointers by path lets find use a binary search; the entries themselves stay where
  // they are.
  std::sort(index_.begin(), index_.end(), [](const EmbeddedAsset* a, const EmbeddedAsset* b) {
    return std::string_view(a->path) < std::string_view(b->path);
  });
}

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  auto it = std::lower_bound(index_.begin(), index_.end(), path,
                             [](const EmbeddedAsset* entry, std::string_view wanted) {
                               return std::string_view(entry->path) < wanted;
                             });
  // lower_bound gives the first entry not below the path, and only an exact match counts, so
  // "/app" never answers for "/app.js".
  return it != index_.end() && std::string_view((*it)->path) == path ? *it : nullptr;
}

std::optional<Asset> AssetTable::lookup(std::string_view request_path) const {
  auto path = normalize_request_path(request_path);
  if (!path) return std::nullopt;
  // normalize_request_path guarantees a non-empty path starting with "/", so back() is safe. For
  // example, "/settings/" gives base "/settings" and the candidates "/settings/",
  // "/settings.html", "/settings/index.html" and "/index.html".
  const std::string base = path->back() == '/' ? path->substr(0, path->size() - 1) : *path;
  const std::string candidates[] = {*path, base.empty() ? std::string() : base + ".html",
                                    base + "/index.html", "/index.html"};
  for (const auto& candidate : candidates) {
    // For "/" the base is empty, so the ".html" candidate is skipped, leaving "/" and then
    // "/index.html" twice.
    if (candidate.empty()) continue;
    if (const EmbeddedAsset* entry = find(candidate)) {
      auto body = brotli_decode({entry->data, entry->size});
      // A damaged entry ends the lookup with nothing rather than falling back to a later
      // candidate.
      if (!body) return std::nullopt;
      return Asset{candidate, content_type_for(candidate), std::move(*body)};
    }
  }
  return std::nullopt;
}

std::span<const EmbeddedAsset> embedded_assets() { return {kEmbeddedAssets, kEmbeddedAssetCount}; }

}  // namespace kestrava
