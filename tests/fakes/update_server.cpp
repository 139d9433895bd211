#include "fakes/update_server.h"

#include <httplib.h>

#include <chrono>

#include <nlohmann/json.hpp>

namespace kestrava::fakes {

FakeUpdateServer::FakeUpdateServer() : server_(std::make_unique<httplib::Server>()) {
  server_->Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    ++hits_["/latest.json"];
    res.status = manifest_.status;
    res.set_content(manifest_.body, "application/json");
  });
  server_->Get(R"(/download/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    const std::string name = req.matches[1];
    ++hits_["/download/" + name];
    auto it = files_.find(name);
    if (it == files_.end()) {
      res.status = 404;
      res.set_content("Not Found", "text/plain");
      return;
    }
    res.status = it->second.status;
    res.set_content(it->second.body, "application/octet-stream");
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeUpdateServer::~FakeUpdateServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeUpdateServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeUpdateServer::set_manifest(std::string body, int status) {
  std::lock_guard lock(mutex_);
  manifest_ = {status, std::move(body)};
}

void FakeUpdateServer::set_file(const std::string& name, std::string bytes, int status) {
  std::lock_guard lock(mutex_);
  files_[name] = {status, std::move(bytes)};
}

int FakeUpdateServer::requests(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

std::string manifest_json(const std::string& version, const std::string& platform,
                          const std::string& url, const std::string& signature_base64,
                          const std::string& notes, const std::string& date) {
  nlohmann::json doc = {{"version", version},
                        {"notes", notes},
                        {"pub_date", date},
                        {"platforms", {{platform, {{"url", url}, {"signature", signature_base64}}}}}};
  return doc.dump();
}

}  // namespace kestrava::fakes
