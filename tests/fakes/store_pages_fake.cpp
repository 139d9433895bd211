#include "fakes/store_pages_fake.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string_view>

#include "fakes/fake_support.h"

namespace kestrava::fakes {
namespace {

constexpr std::string_view kControlPrefix = "/_fake/";
const ScriptedResponse kNotFound{404, "Not Found", "text/plain; charset=utf-8"};

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The decoded value of one query parameter of a raw target.
std::optional<std::string> query_parameter(std::string_view target, std::string_view name) {
  const auto question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = target.substr(question + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const auto equals = pair.find('=');
    if (pair.substr(0, equals) == name)
      return percent_decode(equals == std::string_view::npos ? "" : pair.substr(equals + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

ScriptedResponse json_reply(int status, const nlohmann::json& body) {
  return {status, body.dump(), "application/json"};
}

// {status, html} or {status, body, base64, contentType}; html pages are the default.
std::optional<std::vector<ScriptedResponse>> answers_from(const nlohmann::json& list) {
  if (!list.is_array() || list.empty()) return std::nullopt;
  std::vector<ScriptedResponse> answers;
  for (const auto& item : list) {
    if (!item.is_object()) return std::nullopt;
    ScriptedResponse answer;
    answer.status = item.value("status", 200);
    if (item.contains("html")) answer.body = item.value("html", "");
    else if (item.contains("base64")) {
      auto bytes = base64url_decode(item.value("base64", ""));
      if (!bytes) return std::nullopt;
      answer.body = std::move(*bytes);
    } else answer.body = item.value("body", "");
    answer.content_type = item.value("contentType", answer.content_type);
    answers.push_back(std::move(answer));
  }
  return answers;
}

}  // namespace

StorePagesFake::StorePagesFake() {
  set_fallback(kNotFound);
  set_responder([this](const RecordedRequest& request) { return answer(request); });
}

void StorePagesFake::set_script(std::map<std::string, Script>& scripts, const std::string& key,
                                std::vector<ScriptedResponse> answers) {
  if (answers.empty()) scripts.erase(key);
  else scripts[key] = Script{std::move(answers), 0};
}

void StorePagesFake::set_search(const std::string& query, std::vector<ScriptedResponse> answers) {
  std::lock_guard lock(store_mutex_);
  set_script(searches_, query, std::move(answers));
}

void StorePagesFake::set_details(const std::string& id, std::vector<ScriptedResponse> answers) {
  std::lock_guard lock(store_mutex_);
  set_script(details_, id, std::move(answers));
}

void StorePagesFake::set_file(const std::string& path, std::vector<ScriptedResponse> answers) {
  std::lock_guard lock(store_mutex_);
  set_script(files_, path, std::move(answers));
}

std::vector<StoreRequest> StorePagesFake::log() const {
  std::lock_guard lock(store_mutex_);
  return log_;
}

void StorePagesFake::reset() {
  {
    std::lock_guard lock(store_mutex_);
    searches_.clear();
    details_.clear();
    files_.clear();
    log_.clear();
  }
  set_fallback(kNotFound);
}

void StorePagesFake::enable_control_routes() {
  std::lock_guard lock(store_mutex_);
  control_routes_ = true;
}

std::optional<ScriptedResponse> StorePagesFake::answer(const RecordedRequest& request) {
  const std::int64_t arrived = now_ms();
  bool control_routes = false;
  {
    std::lock_guard lock(store_mutex_);
    control_routes = control_routes_;
  }
  if (control_routes && request.path.rfind(kControlPrefix, 0) == 0) return control(request);

  std::lock_guard lock(store_mutex_);
  log_.push_back({request.target, arrived});
  Script* script = nullptr;
  if (request.path == "/store/search") {
    if (auto q = query_parameter(request.target, "q"); q && searches_.count(*q))
      script = &searches_[*q];
  } else if (request.path == "/store/apps/details") {
    if (auto id = query_parameter(request.target, "id"); id && details_.count(*id))
      script = &details_[*id];
  } else if (auto it = files_.find(request.path); it != files_.end()) {
    script = &it->second;
  }
  if (!script) return std::nullopt;
  const ScriptedResponse& reply = script->answers[script->next];
  if (script->next + 1 < script->answers.size()) ++script->next;
  return reply;
}

std::optional<ScriptedResponse> StorePagesFake::control(const RecordedRequest& request) {
  const std::string route = request.path.substr(kControlPrefix.size());
  if (request.method == "GET" && route == "requests") {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : log()) list.push_back({{"target", entry.target}, {"atMs", entry.at_ms}});
    return json_reply(200, list);
  }
  if (request.method != "POST") return json_reply(405, {{"error", "method not allowed"}});
  if (route == "reset") {
    reset();
    return json_reply(200, {{"ok", true}});
  }
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object()) return json_reply(400, {{"error", "the body is not a JSON object"}});
  const auto answers = answers_from(body.value("answers", nlohmann::json()));
  if (!answers) return json_reply(400, {{"error", "answers must be a non-empty list of answers"}});
  const auto target = body.find(route == "search" ? "query" : route == "details" ? "id" : "path");
  if (route != "search" && route != "details" && route != "file")
    return json_reply(404, {{"error", "no such control route"}});
  if (target == body.end() || !target->is_string())
    return json_reply(400, {{"error", "the target is missing"}});
  const std::string key = target->get<std::string>();
  if (route == "search") set_search(key, *answers);
  else if (route == "details") set_details(key, *answers);
  else set_file(key, *answers);
  return json_reply(200, {{"ok", true}});
}

}  // namespace kestrava::fakes
