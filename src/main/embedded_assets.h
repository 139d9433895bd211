#pragma once
#include <cstddef>

namespace kestrava {

// One file of the front-end build: its URL path ("/index.html", "/assets/index-....js") and its
// Brotli-compressed bytes. The table is sorted by path.
struct EmbeddedAsset {
  const char* path;
  const unsigned char* data;
  std::size_t size;
};

extern const EmbeddedAsset kEmbeddedAssets[];
extern const std::size_t kEmbeddedAssetCount;

}  // namespace kestrava
