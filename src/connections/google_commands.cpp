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

CommandResult set_service_account_path(CommandContext& ctx, const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return fail(std::string(texts::kFileDoesNotExist));
  ctx.state.service_account_path.set(std::filesystem::path(path));
  ctx.state.cached_token.clear();
  return Json(nullptr);
}

CommandResult test_google_auth(CommandContext& ctx) {
  auto token = get_access_token(ctx.state);
  if (!token)
    return fail(token.error());
  return Json(true);
}

CommandResult check_connection_status(CommandContext& ctx) {
  Json status = Json::object();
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
  auto document = net::read_json(*text);
  if (!document)
    return fail(texts::join(texts::kInvalidJson, document.error()));
  // A key given twice is refused, as the token fetch refuses the same file.
  const net::RecordReader fields(*document, document->value, "", "ServiceAccountInfo");
  auto text_at = [&](const char* key) -> std::expected<std::string, std::string> {
    if (!document->value.is_object())
      return "";
    auto value = fields.member(key);
    if (!value)
      return std::unexpected(texts::join(texts::kInvalidJson, value.error()));
    return *value && (*value)->is_string() ? (*value)->get<std::string>() : "";
  };
  auto email = text_at("client_email");
  if (!email)
    return fail(email.error());
  auto project = text_at("project_id");
  if (!project)
    return fail(project.error());
  Json info = Json::object();
  info["clientEmail"] = std::move(*email);
  info["projectId"] = std::move(*project);
  return info;
}

} // namespace kestrava::commands
