#pragma once
// A ready test session against the Google fake: a key file on disk, an AppState pointed at it,
// and endpoints aimed at the fake.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "fakes/fake_support.h"
#include "fakes/google_fake.h"
#include "main/app_state.h"
#include "main/commands.h"

namespace kestrava::fakes {

struct GoogleSession {
  GoogleFake fake;
  TempDir dir;
  AppState state;
  Endpoints endpoints = fake.endpoints();
  CommandContext ctx{state, endpoints};
  std::filesystem::path key_path = dir.write("service-account.json", fake.key_file_json());

  // Points the state at the key file, as set_service_account_path does.
  void configure() {
    state.service_account_path.set(key_path);
    state.cached_token.clear();
  }
  GoogleSession() { configure(); }
  struct Unconfigured {};
  explicit GoogleSession(Unconfigured) {}

  std::string api(const std::string& rest) const {
    return std::string(GoogleFake::kApiPrefix) + rest;
  }

  // Opens an edit of `package` and answers its id; a refusal throws with the command's text,
  // which fails the test.
  std::string open_edit(const std::string& package) {
    auto edit = commands::create_edit(ctx, package);
    if (!edit)
      throw std::runtime_error("create_edit failed: " + edit.error());
    return (*edit)["id"].get<std::string>();
  }
};

} // namespace kestrava::fakes
