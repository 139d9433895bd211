/*
 * Builds the endpoint set the commands use and applies its transfer limits to the HTTP layer.
 * Without the test seams, or when KESTRAVA_ENDPOINTS is unset or empty, the defaults are kept.
 * Otherwise the named file is opened as a regular file, read with a 1 MiB cap, parsed as a JSON
 * object and overlaid key by key.
 */
#include "main/endpoints.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "net/json_reader.h"
#include "net/local_file.h"

namespace kestrava {

bool test_seams_enabled() {
#ifdef KESTRAVA_TEST_SEAMS
  return true;
#else
  return false;
#endif
}

#ifdef KESTRAVA_TEST_SEAMS
namespace {
// A handful of addresses and two numbers; anything near this size is not an endpoints file.
constexpr std::uint64_t kMaxEndpointsFileBytes = 1024 * 1024;
}  // namespace
#endif

EndpointsLoad load_endpoints() {
  EndpointsLoad load;
#ifdef KESTRAVA_TEST_SEAMS
  const char* file = std::getenv("KESTRAVA_ENDPOINTS");
  if (file == nullptr || *file == '\0') return load;
  // Read before the window opens: a FIFO or a device there is refused at once.
  auto opened = net::open_regular_file(file);
  if (!opened) {
    load.error = std::string("cannot read KESTRAVA_ENDPOINTS file ") + file;
    if (opened.error().error == 0) *load.error += ": " + opened.error().text;
    return load;
  }
  auto text = net::read_rest(*opened, kMaxEndpointsFileBytes);
  if (!text) {
    load.error = std::string("cannot read KESTRAVA_ENDPOINTS file ") + file + ": " + text.error();
    return load;
  }
  const auto read = net::read_json(*text);
  if (!read || !read->value.is_object()) {
    load.error = std::string("KESTRAVA_ENDPOINTS file is not a JSON object: ") + file;
    return load;
  }
  const net::Json& doc = read->value;
  // A key that is absent or not a string leaves the default in place, so a file may override any
  // subset.
  auto take = [&](const char* key, std::string& field) {
    if (auto it = doc.find(key); it != doc.end() && it->is_string()) field = it->get<std::string>();
  };
  take("playApiBase", load.endpoints.play_api_base);
  take("playUploadBase", load.endpoints.play_upload_base);
  take("storeBase", load.endpoints.store_base);
  take("notionBase", load.endpoints.notion_base);
  take("updateManifestUrl", load.endpoints.update_manifest_url);
  take("geminiBase", load.endpoints.gemini_base);
  take("updatePublicKey", load.endpoints.update_public_key);
  // An absent key keeps the default. A present value must be an unsigned integer from 1 to
  // 86,400,000 (one day), so 1500 becomes 1.5 s while 0, -5 or 2.5 are refused.
  auto take_ms = [&](const char* key, std::chrono::milliseconds& field) -> bool {
    auto it = doc.find(key);
    if (it == doc.end()) return true;
    const auto ms = it->is_number_unsigned() ? net::json_u64(*it) : std::nullopt;
    if (!ms || *ms == 0 || *ms > 24ull * 3600 * 1000) return false;
    field = std::chrono::milliseconds(*ms);
    return true;
  };
  for (auto [key, field] : {std::pair{"connectTimeoutMs", &load.endpoints.transfer_limits.connect},
                            std::pair{"stallTimeoutMs", &load.endpoints.transfer_limits.stall}}) {
    // connectTimeoutMs is checked first, so a bad one stops before stallTimeoutMs is looked at.
    // Every error return skips set_transfer_limits, although the string keys are already overlaid
    // by then.
    if (!take_ms(key, *field)) {
      load.error = std::string("KESTRAVA_ENDPOINTS ") + key + " is not a positive number of milliseconds";
      return load;
    }
  }
#endif
  net::set_transfer_limits(load.endpoints.transfer_limits);
  return load;
}

}  // namespace kestrava
