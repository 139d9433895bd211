// Store images and the image proxy, against the Google fake and an image host.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "connections/base64.h"
#include "fakes/google_session.h"
#include "fakes/image_host.h"
#include "graphics/image_proxy.h"
#include "graphics/store_images.h"
#include "main/commands.h"
#include "publishing/play_api.h"

namespace kestrava {
namespace {

using fakes::GoogleFake;
using fakes::GoogleSession;
using fakes::respond;

// Package name used in every call; it appears verbatim in the request paths checked below.
const std::string kPackage = "com.example.app";

TEST(StoreImages, ContentTypeComesFromThePathAlone) {
  // "Only a path ending in lowercase .png maps to image/png; uppercase .PNG, other extensions, a
  // bare name, an empty path and .png followed by another suffix all fall back to image/jpeg."
  EXPECT_EQ(graphics::image_content_type("/x/icon.png"), "image/png");
  for (const char* path : {"/x/icon.PNG", "/x/shot.jpg", "/x/shot.webp", "png", "", "/x/a.png.bak"})
    EXPECT_EQ(graphics::image_content_type(path), "image/jpeg") << path;
}

TEST(StoreImages, UrlsAreTakenFromTheImagesArray) {
  // Each reply is parsed, passed to image_urls and dumped, so results compare as JSON text.
  auto urls = [](const char* reply) { return graphics::image_urls(Json::parse(reply)).dump(); };
  // "Entries without a string url are skipped rather than failing: an id-only entry, a numeric
  // url, a bare string and null all drop out, and the remaining urls keep their order."
  EXPECT_EQ(urls(R"({"images":[{"url":"a"},{"id":"2"},{"url":"c","id":"3"}]})"), R"(["a","c"])");
  EXPECT_EQ(urls(R"({"images":[{"url":5},"x",null,{"url":"d"}]})"), R"(["d"])");
  EXPECT_EQ(urls(R"({})"), "[]");
  // "images must be an array and the reply must be an object; anything else gives an empty list."
  EXPECT_EQ(urls(R"({"images":{}})"), "[]");
  EXPECT_EQ(urls(R"([{"url":"a"}])"), "[]");
}

TEST(StoreImages, UploadListAndDeleteAgainstTheFake) {
  GoogleSession s;
  const std::string id = s.open_edit(kPackage);
  const std::string png = fakes::tiny_png();
  auto icon = s.dir.write("icon.png", png);
  // "The uppercase .JPG extension does not match .png, so this screenshot is sent as image/jpeg,
  // as checked below."
  auto shot = s.dir.write("shot.JPG", "jpeg bytes");
  ASSERT_EQ(commands::upload_image(s.ctx, kPackage, id, "icon", icon.string(), "en-US").value(),
            Json(nullptr));
  ASSERT_TRUE(
      commands::upload_image(s.ctx, kPackage, id, "phoneScreenshots", shot.string(), "en-US"));
  // Uploading the same file twice adds a second image rather than replacing the first, which gives
  // the two entries listed later.
  ASSERT_TRUE(
      commands::upload_image(s.ctx, kPackage, id, "phoneScreenshots", shot.string(), "en-US"));
  // Image bytes go to the upload address with uploadType=media, and nowhere else.
  auto post = s.fake.play_requests()[1];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.target, "/upload/androidpublisher/v3/applications/com.example.app/edits/" + id +
                             "/listings/en-US/icon?uploadType=media");
  EXPECT_EQ(post.header("Content-Type"), "image/png");
  // "Matching the body's SHA-256 with the file's shows the bytes were sent unchanged."
  EXPECT_EQ(post.body_sha256, fakes::sha256_hex(png));
  EXPECT_EQ(s.fake.images(id, "en-US", "icon").at(0).target, post.target);
  EXPECT_EQ(s.fake.images(id, "en-US", "phoneScreenshots").at(0).content_type, "image/jpeg");
  EXPECT_EQ(s.fake.images(id, "en-US", "phoneScreenshots").at(1).target,
            "/upload/androidpublisher/v3/applications/com.example.app/edits/" + id +
                "/listings/en-US/phoneScreenshots?uploadType=media");

  auto listing = commands::list_images(s.ctx, kPackage, id, "phoneScreenshots", "en-US");
  ASSERT_TRUE(listing) << listing.error();
  auto listed = *listing;
  ASSERT_EQ(listed.size(), 2u);
  // Listed addresses are the fake's stored urls, in upload order.
  EXPECT_EQ(listed[0], s.fake.images(id, "en-US", "phoneScreenshots")[0].url);
  // A type with no uploaded images lists as an empty array, not as an error.
  EXPECT_EQ(commands::list_images(s.ctx, kPackage, id, "featureGraphic", "en-US").value(),
            Json::array());

  // The listed address serves the image, so the proxy can show it.
  auto icon_url = commands::list_images(s.ctx, kPackage, id, "icon", "en-US").value()[0];
  // "proxy_image fetches the listed address and returns its bytes as a base64 data URL labelled
  // with the response's type."
  auto proxied = commands::proxy_image(s.ctx, icon_url.get<std::string>());
  ASSERT_TRUE(proxied) << proxied.error();
  EXPECT_EQ(*proxied, "data:image/png;base64," + google::base64_encode(png));

  // "Deleting all images of a type answers null, sends a DELETE as the last logged request, and
  // leaves that type empty."
  EXPECT_EQ(commands::delete_all_images(s.ctx, kPackage, id, "phoneScreenshots", "en-US").value(),
            Json(nullptr));
  EXPECT_EQ(s.fake.play_requests().back().method, "DELETE");
  EXPECT_TRUE(s.fake.images(id, "en-US", "phoneScreenshots").empty());
}

TEST(StoreImages, TheFakeTakesMediaOnlyOnTheUploadPathWithUploadTypeMedia) {
  // What the fake refuses is what Google refuses, so a command sending media elsewhere fails here.
  GoogleSession s;
  const std::string id = s.open_edit(kPackage);
  const std::string token = s.fake.last_token();
  const std::string refusal =
      "Upload requests must include an uploadType URL parameter and a URL path beginning with "
      "/upload/";
  // "images_url gives the metadata address, which must not accept media; the upload and bundles
  // addresses are built from the fake's upload prefix."
  const std::string metadata = play::images_url(s.endpoints, kPackage, id, "en-US", "icon");
  const std::string upload = s.fake.base_url() + GoogleFake::kUploadPrefix + kPackage + "/edits/" +
                             id + "/listings/en-US/icon";
  const std::string bundles = s.fake.base_url() + GoogleFake::kUploadPrefix + kPackage + "/edits/" +
                              id + "/bundles";
  struct Case {
    std::string url;
    int status;
  };
  // "Only an upload path carrying uploadType=media is accepted, and another parameter such as
  // alt=json may come before it; metadata paths, a missing uploadType and uploadType=multipart all
  // get 400 with the refusal text."
  const Case cases[] = {
      {metadata, 400},
      {metadata + "?uploadType=media", 400},
      {upload, 400},
      {upload + "?uploadType=multipart", 400},
      {bundles, 400},
      {upload + "?uploadType=media", 200},
      {bundles + "?alt=json&uploadType=media", 200},
  };
  for (const auto& c : cases) {
    net::HttpRequest request;
    request.method = "POST";
    request.url = c.url;
    request.headers = {{"Authorization", "Bearer " + token}, {"Content-Type", "image/png"}};
    request.body = fakes::tiny_png();
    auto response = net::send(request);
    ASSERT_TRUE(response) << c.url;
    EXPECT_EQ(response->status, c.status) << c.url;
    if (c.status == 400) {
      EXPECT_NE(response->body.find(refusal), std::string::npos) << c.url;
    }
  }
  // "One image and one bundle are stored, one for each accepted request, so the refused posts
  // stored nothing."
  EXPECT_EQ(s.fake.images(id, "en-US", "icon").size(), 1u);
  EXPECT_EQ(s.fake.bundles().size(), 1u);
}

TEST(StoreImages, FailuresAndTheEmptyListForRefusals) {
  GoogleSession s;
  // "A missing file fails with the system's error text, and no request is made."
  EXPECT_EQ(commands::upload_image(s.ctx, kPackage, "1", "icon", (s.dir.path() / "no.png").string(),
                                   "en-US")
                .error(),
            "Cannot read image: No such file or directory");
  EXPECT_TRUE(s.fake.play_requests().empty());
  auto icon = s.dir.write("icon.png", "x");
  // "Scripting a 400 for POST on the icon path makes the upload fail with the response body
  // appended to its message."
  s.fake.script("POST", "/icon", respond(400, "too small"));
  EXPECT_EQ(commands::upload_image(s.ctx, kPackage, "1", "icon", icon.string(), "en-US").error(),
            "Upload image failed: too small");
  s.fake.script("GET", "/icon", respond(404, "gone"));
  // "A 404 on listing is taken as no images and answers an empty array, while a 200 whose body is
  // not JSON is an error."
  EXPECT_EQ(commands::list_images(s.ctx, kPackage, "1", "icon", "en-US").value(), Json::array());
  s.fake.script("GET", "/icon", respond(200, "not json"));
  EXPECT_EQ(commands::list_images(s.ctx, kPackage, "1", "icon", "en-US").error(),
            "error decoding response body");
  s.fake.script("GET", "/icon", fakes::dropped_connection());
  // A dropped connection yields a send error that names the request url.
  EXPECT_TRUE(commands::list_images(s.ctx, kPackage, "1", "icon", "en-US")
                  .error()
                  .starts_with("error sending request for url ("));
  s.fake.script("DELETE", "/icon", respond(500, "later"));
  EXPECT_EQ(commands::delete_all_images(s.ctx, kPackage, "1", "icon", "en-US").error(),
            "Delete images failed: later");
  // The image type and language stay inside their segments.
  (void)commands::list_images(s.ctx, kPackage, "1", "icon?x=1", "en/US");
  // "Reserved characters in the type and language are percent-encoded, / as %2F, ? as %3F and = as
  // %3D, so neither value can add a path segment or start a query."
  EXPECT_EQ(s.fake.play_requests().back().target,
            s.api("/com.example.app/edits/1/listings/en%2FUS/icon%3Fx%3D1"));
}

// A refusal is answered from its head: a refusal body that never ends must not hold the answer.
TEST(ImageProxy, RefusalsAreAnsweredWithoutReadingTheirBody) {
  // Held through a pointer so it can be destroyed early if the proxy hangs.
  auto host = std::make_unique<fakes::ImageHost>();
  // "serve_endless answers 403 with a body that never ends, so a proxy that read the body would
  // never return."
  host->serve_endless("/refused", 403);
  AppState state;
  Endpoints endpoints;
  CommandContext ctx{state, endpoints};
  // Running the call on another thread lets the test give up after a timeout instead of hanging.
  auto answer = std::async(std::launch::async,
                           [&] { return commands::proxy_image(ctx, host->url("/refused")); });
  // Twenty seconds is a generous bound for an answer that needs only the status line and headers.
  const bool answered = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!answered)
    host.reset();  // closes the connection, so the command returns and the test can end
  ASSERT_TRUE(answered) << "the proxy waited for the refusal's body";
  EXPECT_EQ(answer.get().error(), "Image fetch returned 403 Forbidden");
}

TEST(ImageProxy, ReasonPhrasesAndMimeTypes) {
  EXPECT_EQ(graphics::reason_phrase(404), "Not Found");
  EXPECT_EQ(graphics::reason_phrase(403), "Forbidden");
  EXPECT_EQ(graphics::reason_phrase(599), "<unknown status code>");
  EXPECT_EQ(graphics::proxy_mime_type(std::nullopt), "image/png");
  // "A parameter after ';' is dropped and surrounding spaces are trimmed; a missing or empty type,
  // or one containing a tab, non-ASCII bytes or a control character, falls back to image/png."
  EXPECT_EQ(graphics::proxy_mime_type("image/jpeg; charset=binary"), "image/jpeg");
  EXPECT_EQ(graphics::proxy_mime_type(" image/webp "), "image/webp");
  EXPECT_EQ(graphics::proxy_mime_type(""), "image/png");
  EXPECT_EQ(graphics::proxy_mime_type("image/\tx"), "image/png");
  EXPECT_EQ(graphics::proxy_mime_type("image/j\xc3\xa9peg"), "image/png");
  EXPECT_EQ(graphics::proxy_mime_type("image/\x01"), "image/png");
}

TEST(ImageProxy, AnswersDataUrls) {
  fakes::ImageHost host;
  AppState state;
  Endpoints endpoints;
  CommandContext ctx{state, endpoints};
  const std::string png = fakes::tiny_png();
  host.serve("/icon.png", {200, png, {"image/png"}, std::nullopt, false});
  // "With no Content-Type the proxy labels the bytes image/png even though they begin like a JPEG,
  // so the bytes are not inspected to choose a type."
  host.serve("/photo", {200, "\xff\xd8\xff jpeg", {}, std::nullopt, false});
  // "With two Content-Type headers the first is used with its parameter dropped, and the one-byte
  // body j encodes to ag==."
  host.serve("/typed",
             {200, "j", {"image/jpeg; charset=binary", "image/gif"}, std::nullopt, false});
  // An empty body still gets an answer, with an empty base64 part.
  host.serve("/empty", {200, "", {"image/webp"}, std::nullopt, false});
  // "The redirect to the PNG is followed, and the answer carries the PNG's own type and bytes."
  host.serve("/moved", {200, "", {}, host.url("/icon.png"), false});

  EXPECT_EQ(commands::proxy_image(ctx, host.url("/icon.png")).value(),
            "data:image/png;base64," + google::base64_encode(png));
  EXPECT_EQ(commands::proxy_image(ctx, host.url("/photo")).value(),
            "data:image/png;base64," + google::base64_encode("\xff\xd8\xff jpeg"));
  EXPECT_EQ(commands::proxy_image(ctx, host.url("/typed")).value(),
            "data:image/jpeg;base64,ag==");
  EXPECT_EQ(commands::proxy_image(ctx, host.url("/empty")).value(), "data:image/webp;base64,");
  EXPECT_EQ(commands::proxy_image(ctx, host.url("/moved")).value(),
            "data:image/png;base64," + google::base64_encode(png));
  // No header of its own, no authorisation.
  for (const auto& head : host.request_heads()) {
    // "Every request the host saw was a plain GET carrying no Authorization header."
    EXPECT_EQ(head.find("Authorization"), std::string::npos) << head;
    EXPECT_TRUE(head.starts_with("GET /")) << head;
  }
}

TEST(ImageProxy, FailureTexts) {
  fakes::ImageHost host;
  AppState state;
  Endpoints endpoints;
  CommandContext ctx{state, endpoints};
  host.serve("/forbidden", {403, "no", {"text/plain"}, std::nullopt, false});
  host.serve("/odd", {599, "", {}, std::nullopt, false});
  host.serve("/broken", {200, "half", {"image/png"}, std::nullopt, true});
  host.serve("/to-file", {302, "", {}, std::string("file:///etc/passwd"), false});
  host.serve("/to-ftp", {301, "", {}, std::string("ftp://127.0.0.1/x.png"), false});
  host.serve(
      "/huge",
      {200, std::string(graphics::kMaxProxiedImage + 1, 'x'), {"image/png"}, std::nullopt, false});

  EXPECT_EQ(commands::proxy_image(ctx, host.url("/forbidden")).error(),
            "Image fetch returned 403 Forbidden");
  // "/missing was never served, so the host answers 404."
  EXPECT_EQ(commands::proxy_image(ctx, host.url("/missing")).error(),
            "Image fetch returned 404 Not Found");
  // A status with no known phrase uses the text <unknown status code>.
  EXPECT_EQ(commands::proxy_image(ctx, host.url("/odd")).error(),
            "Image fetch returned 599 <unknown status code>");
  // "/broken drops the connection partway through the body, which surfaces as a read failure
  // rather than a fetch failure."
  EXPECT_TRUE(commands::proxy_image(ctx, host.url("/broken")).error().starts_with("Read failed: "));
  // One byte over kMaxProxiedImage is refused while the body is read.
  EXPECT_EQ(commands::proxy_image(ctx, host.url("/huge")).error(),
            "Read failed: the image is larger than 32 MiB");
  // "Redirects to non-HTTP schemes are not followed; they fail as send errors that name the
  // original url."
  EXPECT_EQ(commands::proxy_image(ctx, host.url("/to-file")).error(),
            "Image fetch failed: error sending request for url (" + host.url("/to-file") + ")");
  EXPECT_TRUE(
      commands::proxy_image(ctx, host.url("/to-ftp")).error().starts_with("Image fetch failed: "));
  // "file, ftp, data, empty and malformed URLs fail before any connection, as builder error."
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/a.png", "not a url", "",
                          "data:image/png;base64,AAAA"}) {
    EXPECT_EQ(commands::proxy_image(ctx, url).error(), "Image fetch failed: builder error") << url;
  }
  // "Nothing answers on port 1 of localhost here, so the failure is a send error."
  EXPECT_TRUE(commands::proxy_image(ctx, "http://127.0.0.1:1/x.png")
                  .error()
                  .starts_with("Image fetch failed: error sending request for url ("));
}

} // namespace
} // namespace kestrava
