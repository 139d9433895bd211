#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "main/app_identity.h"

namespace kestrava {
namespace {

// The sidebar shows package.json's version and the updater compares against the core's; a build
// in which the two drift apart would offer an update to the version already running, or hide one.
TEST(AppVersion, IsPackageJsonsVersion) {
  std::ifstream in(std::string(KST_SOURCE_DIR) + "/package.json");
  ASSERT_TRUE(in) << "package.json not found";
  auto package = nlohmann::json::parse(in);
  EXPECT_EQ(std::string(identity::kVersion), package.at("version").get<std::string>());
}

}  // namespace
}  // namespace kestrava
