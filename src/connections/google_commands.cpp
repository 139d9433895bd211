// The four Google connection commands: point the core at a key file, test it, read who it is,
// and report the connection state.
#include <sys/stat.h>

#include "connections/access_token.h"
#include "connections/google_texts.h"
#include "main/commands.h"
#include "net/json_reader.h"
#include "net/local_file.h"

namespace kestrava::commands {

using namespace google;

// stat only checks that something exists at the path, and the file is not read until the next
// token fetch. Clearing the cached token makes the next get_access_token fetch again, because a
// cached token is reused only while both the token and its expiry are set.
CommandResult set_service_account_path(CommandContext& ctx, const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return fail(std::string(texts::kFileDoesNotExist));
  ctx.state.service_account_path.set(std::filesystem::path(path));
  ctx.state.cached_token.clear();
  return Json(nullptr);
}

CommandResult test_google_auth(CommandContext& ctx) {
  // A valid cached token returns true without the key file being read again.
  auto token = get_access_token(ctx.state);
  if (!token)
    return fail(token.error());
  return Json(true);
}

CommandResult check_connection_status(CommandContext& ctx) {
  Json status = Json::object();
  // With no path set, the state is reported without any fetch. Otherwise a token is fetched, which
  // may mean a network request.
  if (!ctx.state.service_account_path.get()) {
    status["googlePlay"] = "unconfigured";
    status["googlePlayError"] = nullptr;
    return status;
  }
  auto token = get_access_token(ctx.state);
  status["googlePlay"] = token ? "connected" : "error";
  status["googlePlayError"] = token ? Json(nullptr) : Json(token.error());
  return status;
}

CommandResult read_service_account_info(CommandContext& ctx) {
  auto path = ctx.state.service_account_path.get();
  if (!path)
    return fail(std::string(texts::kPathNotSet));
  auto text = read_key_file(*path);
  if (!text)
    return fail(texts::join(texts::kCannotReadInfo, text.error()));
  // Read as the token fetch reads it, so that both refuse the same files.
  auto document = read_key_document(*text);
  if (!document)
    return fail(texts::join(texts::kInvalidJson, document.error()));
  // A document that is not an object, a missing key, or a value that is not a string gives an
  // empty string rather than a failure.
  auto text_at = [&](const char* key) -> std::string {
    if (!document->value.is_object())
      return "";
    auto it = document->value.find(key);
    return it != document->value.end() && it->is_string() ? it->get<std::string>() : "";
  };
  Json info = Json::object();
  info["clientEmail"] = text_at("client_email");
  info["projectId"] = text_at("project_id");
  return info;
}

} // namespace kestrava::commands
