#pragma once
// The embedded front end as the app scheme serves it: a path lookup with the application's
// fallbacks, Brotli decoding per request and the content type of each file.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "main/embedded_assets.h"

namespace kestrava {

struct Asset {
  std::string path;               // the table entry that answered, e.g. "/index.html"
  std::string_view content_type;  // "text/html", "text/css", "text/javascript", ...
  std::string body;               // decompressed bytes
  bool is_html() const { return content_type == "text/html"; }
};

// Turns the path of an app-scheme request into a table path: drops query and fragment, decodes
// percent escapes. Paths that could name something outside the table (".." or "." segments,
// backslashes, NUL or other control bytes, a malformed escape, no leading "/") give nothing.
std::optional<std::string> normalize_request_path(std::string_view raw);

// "text/html" for ".html", "text/css", "text/javascript" for ".js" and ".mjs"; a few more for
// files a build may add; "application/octet-stream" otherwise.
std::string_view content_type_for(std::string_view path);

// Decompresses one Brotli stream; nothing when the data is damaged or truncated.
std::optional<std::string> brotli_decode(std::span<const unsigned char> data);

class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::span<const EmbeddedAsset> entries);

  // The entry stored under exactly this path.
  const EmbeddedAsset* find(std::string_view path) const;

  // The file for a request path: the path itself, then path + ".html", path + "/index.html",
  // and finally "/index.html". Nothing for a path that escapes the table, for damaged data, or
  // when the table has no "/index.html".
  std::optional<Asset> lookup(std::string_view request_path) const;

  std::size_t size() const { return index_.size(); }

 private:
  std::vector<const EmbeddedAsset*> index_;  // sorted by path
};

// The table compiled into this executable.
std::span<const EmbeddedAsset> embedded_assets();

}  // namespace kestrava
