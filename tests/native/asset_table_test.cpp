/*
 * Checks the front-end asset table: lookup maps a request path to a table entry, trying the exact
 * file, then a sibling .html, then a directory's index.html, then /index.html for any other route,
 * and it refuses any path that could leave the table. Each fixture entry holds a Brotli stream
 * that lookup decodes, so damaged data must give no asset. The last test runs the program's own
 * embedded_assets() through the same table.
 */
#include <gtest/gtest.h>

#include <string>

#include "main/asset_table.h"

namespace kestrava {
namespace {

// Brotli streams written by the same encoder the build uses.
const unsigned char kIndex[] = {11, 8, 128, 60, 104, 116, 109, 108, 62, 112, 97,
                                103, 101, 60, 47, 104, 116, 109, 108, 62, 3};  // "<html>page</html>"
const unsigned char kCss[] = {139, 2, 128, 98, 111, 100, 121, 123, 125, 3};      // "body{}"
const unsigned char kX[] = {11, 0, 128, 120, 3};                                 // "x"
// The first five bytes of kIndex, so the stream stops partway and cannot decode.
const unsigned char kDamaged[] = {11, 8, 128, 60, 104};

const EmbeddedAsset kFixture[] = {
    {"/index.html", kIndex, sizeof kIndex},
    {"/assets/index-abc123.css", kCss, sizeof kCss},
    {"/about.html", kX, sizeof kX},
    {"/docs/index.html", kX, sizeof kX},
    {"/broken.js", kDamaged, sizeof kDamaged},
};

TEST(AssetLookup, AnswersWithTheFileOrTheFallbacks) {
  AssetTable table(kFixture);
  struct Case {
    const char* request;
    const char* served;
  };
  // Query strings and fragments are cut before matching, and percent escapes are decoded, so
  // '/%61bout' reaches /about.html.
  for (const Case& c : {Case{"/index.html", "/index.html"}, Case{"/", "/index.html"},
                        Case{"/assets/index-abc123.css", "/assets/index-abc123.css"},
                        Case{"/about", "/about.html"}, Case{"/docs", "/docs/index.html"},
                        Case{"/docs/", "/docs/index.html"}, Case{"/dashboard", "/index.html"},
                        Case{"/settings/profile?tab=2#x", "/index.html"},
                        Case{"/assets/index-abc123.css?v=1", "/assets/index-abc123.css"},
                        Case{"/%61bout", "/about.html"}}) {
    auto asset = table.lookup(c.request);
    ASSERT_TRUE(asset) << c.request;
    EXPECT_EQ(asset->path, c.served) << c.request;
  }
  // The fallback returns the index entry itself, so its content type comes from /index.html and
  // not from the requested route.
  auto index = table.lookup("/dashboard");
  EXPECT_EQ(index->body, "<html>page</html>");
  EXPECT_EQ(index->content_type, "text/html");
  EXPECT_TRUE(index->is_html());
  auto css = table.lookup("/assets/index-abc123.css");
  EXPECT_EQ(css->body, "body{}");
  EXPECT_EQ(css->content_type, "text/css");
  EXPECT_FALSE(css->is_html());
}

TEST(AssetLookup, RefusesPathsThatEscapeTheTable) {
  AssetTable table(kFixture);
  // Encoded or literal dot segments, backslashes, encoded NUL and newline bytes, bad escapes and
  // paths without a leading slash must each give nothing, not the fallback index.
  for (const char* request :
       {"/../etc/passwd", "/assets/../index.html", "/./index.html", "/%2e%2e/etc/passwd",
        "/%2E%2E/%2e%2E/x", "/assets/%2e%2e", "/..", "..", "index.html", "", "/a\\..\\b",
        "/%5c..%5cb", "/index.html%00.css", "/a%0ab", "/bad%zz", "/bad%2", "/bad%"}) {
    EXPECT_FALSE(table.lookup(request)) << request;
  }
}

TEST(AssetLookup, DamagedDataGivesNothingInsteadOfGarbage) {
  AssetTable table(kFixture);
  EXPECT_FALSE(table.lookup("/broken.js"));
  EXPECT_FALSE(brotli_decode(std::span(kDamaged)));
  // Bytes after the end of the stream mean the entry is not what the build wrote.
  const unsigned char trailing[] = {11, 0, 128, 120, 3, 0};
  EXPECT_FALSE(brotli_decode(std::span(trailing)));
  // The intact stream decodes, so the failures above come from the damage alone.
  EXPECT_EQ(brotli_decode(std::span(kX)), "x");
}

TEST(AssetLookup, WithoutAnIndexUnknownRoutesGetNothing) {
  const EmbeddedAsset only_css[] = {{"/assets/a.css", kCss, sizeof kCss}};
  AssetTable table(only_css);
  // Without an /index.html the fallback has nothing to serve, but an exact file still resolves.
  EXPECT_FALSE(table.lookup("/dashboard"));
  EXPECT_TRUE(table.lookup("/assets/a.css"));
}

TEST(ContentTypes, FollowTheExtension) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html");
  EXPECT_EQ(content_type_for("/assets/index-1.css"), "text/css");
  EXPECT_EQ(content_type_for("/assets/index-1.js"), "text/javascript");
  EXPECT_EQ(content_type_for("/assets/chunk.mjs"), "text/javascript");
  EXPECT_EQ(content_type_for("/logo.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for("/assets/DejaVuSans-1.ttf"), "font/ttf");
  EXPECT_EQ(content_type_for("/assets/inter-latin-500.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/data.bin"), "application/octet-stream");
  // A name that ends in html but has no dot gets the generic type.
  EXPECT_EQ(content_type_for("/html"), "application/octet-stream");
}

TEST(EmbeddedFrontEnd, ServesTheBuiltIndexForEveryRoute) {
  AssetTable table(embedded_assets());
  auto index = table.lookup("/dashboard");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->path, "/index.html");
  EXPECT_NE(index->body.find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_NE(index->body.find("<title>Kestrava</title>"), std::string::npos);
  // Every file of the build decodes.
  for (const auto& entry : embedded_assets()) {
    // Finding each entry under its own path shows that every stored stream decodes.
    auto asset = table.lookup(entry.path);
    ASSERT_TRUE(asset) << entry.path;
    EXPECT_EQ(asset->path, entry.path);
  }
}

}  // namespace
}  // namespace kestrava
