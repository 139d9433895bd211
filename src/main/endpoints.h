#pragma once
#include <optional>
#include <string>

#include "net/http_client.h"

// Given by the build (the CMake cache variable of the same name); empty where it is not.
#ifndef KESTRAVA_UPDATE_PUBKEY
#define KESTRAVA_UPDATE_PUBKEY ""
#endif

namespace kestrava {

// The outside addresses the commands talk to. Production values by default; test-enabled builds
// can replace any of them through the file named by KESTRAVA_ENDPOINTS.
struct Endpoints {
  std::string play_api_base = "https://androidpublisher.googleapis.com/androidpublisher/v3/applications";
  std::string play_upload_base = "https://androidpublisher.googleapis.com/upload/androidpublisher/v3/applications/";
  std::string store_base = "https://play.google.com";
  std::string notion_base = "https://api.notion.com/v1";
  std::string update_manifest_url = "https://durmelin.com/kestrava/downloads/latest.json";
  std::string gemini_base = "https://generativelanguage.googleapis.com";
  // The minisign public key the updater trusts (Base64 of the key file), fixed at build time.
  std::string update_public_key = KESTRAVA_UPDATE_PUBKEY;
  // When an exchange is given up (connect, no progress); shortened by the tests only.
  net::TransferLimits transfer_limits;
};

// Production endpoints, overlaid (test-enabled builds only) with the keys of the JSON file named
// by KESTRAVA_ENDPOINTS: playApiBase, playUploadBase, storeBase, notionBase, updateManifestUrl,
// geminiBase, updatePublicKey (so the tests can sign their own updates), and connectTimeoutMs and
// stallTimeoutMs (positive whole milliseconds, so a test need not wait half a minute). A missing
// or damaged file is an error text; without the variable, the defaults. The transfer limits
// loaded are applied to the HTTP layer for the whole process.
struct EndpointsLoad {
  Endpoints endpoints;
  std::optional<std::string> error;
};
EndpointsLoad load_endpoints();

// True in builds compiled with the test seams.
bool test_seams_enabled();

}  // namespace kestrava
