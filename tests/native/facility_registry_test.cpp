#include <gtest/gtest.h>

#include <optional>

#include "shell/facility_registry.h"

namespace kestrava::shell {
namespace {

class RecordingFacility final : public Facility {
 public:
  RecordingFacility(std::string name, std::string script, std::vector<std::string>* log)
      : name_(std::move(name)), script_(std::move(script)), log_(log) {}
  std::string_view name() const override { return name_; }
  std::string page_script() const override { return script_; }
  void handle(FacilityCall call) override {
    log_->push_back(name_ + " handles " + call.command + " " + call.args.dump() + " for " +
                    call.window_label + " scope " + (call.scope.allow.empty() ? "" : call.scope.allow[0]));
    call.reply(Json("done"));
  }
  void on_exit() override { log_->push_back(name_ + " exits"); }

 private:
  std::string name_, script_;
  std::vector<std::string>* log_;
};

// Allows exactly "plugin:fs|read_text_file" for the window "main", with a scope.
permissions::Verdict test_permissions(std::string_view key, std::string_view window) {
  if (key == "plugin:fs|read_text_file" && window == "main") return {true, {{"$HOME/**"}, {}}};
  if (key == "plugin:ghost|run") return {true, {}};
  return {};
}

struct Routed {
  bool handled = false;
  std::optional<CommandResult> reply;
};

Routed route(const FacilityRegistry& registry, std::string_view name, std::string_view window = "main") {
  Routed routed;
  routed.handled = registry.route(name, Json{{"path", "/x"}}, window,
                                  [&routed](CommandResult result) { routed.reply = std::move(result); });
  return routed;
}

TEST(FacilityRegistry, RoutesAllowedCallsToTheirFacilityWithTheScope) {
  std::vector<std::string> log;
  FacilityRegistry registry(test_permissions);
  registry.add(std::make_unique<RecordingFacility>("sql", "", &log));
  registry.add(std::make_unique<RecordingFacility>("fs", "", &log));
  auto routed = route(registry, "plugin:fs|read_text_file");
  EXPECT_TRUE(routed.handled);
  ASSERT_TRUE(routed.reply && routed.reply->has_value());
  EXPECT_EQ(**routed.reply, "done");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "fs handles read_text_file {\"path\":\"/x\"} for main scope $HOME/**");
}

TEST(FacilityRegistry, RefusesWhatThePermissionSetOrTheRegistryDoesNotKnow) {
  std::vector<std::string> log;
  FacilityRegistry registry(test_permissions);
  registry.add(std::make_unique<RecordingFacility>("fs", "", &log));
  struct Case {
    const char* name;
    const char* window;
  };
  for (const Case& c : {Case{"plugin:fs|write_text_file", "main"},
                        Case{"plugin:fs|read_text_file", "other"},
                        Case{"plugin:ghost|run", "main"},  // allowed, but no such facility
                        Case{"plugin:fs", "main"}, Case{"plugin:", "main"},
                        Case{"plugin:FS|read_text_file", "main"}}) {
    auto routed = route(registry, c.name, c.window);
    EXPECT_TRUE(routed.handled) << c.name;
    ASSERT_TRUE(routed.reply) << c.name;
    ASSERT_FALSE(routed.reply->has_value()) << c.name;
    EXPECT_EQ(routed.reply->error(), std::string("Command ") + c.name + " not allowed by ACL");
  }
  EXPECT_TRUE(log.empty());
}

TEST(FacilityRegistry, LeavesOwnCommandsToTheDispatcher) {
  FacilityRegistry registry(test_permissions);
  for (const char* name : {"get_track", "Plugin:fs|read_text_file", "plugin", ""}) {
    auto routed = route(registry, name);
    EXPECT_FALSE(routed.handled) << name;
    EXPECT_FALSE(routed.reply) << name;
  }
}

TEST(FacilityRegistry, KeepsRegistrationOrderForScriptsAndExit) {
  std::vector<std::string> log;
  FacilityRegistry registry(test_permissions);
  registry.add(std::make_unique<RecordingFacility>("dialog", "dialog()", &log));
  registry.add(nullptr);  // a slot whose facility is not built
  registry.add(std::make_unique<RecordingFacility>("fs", "", &log));
  registry.add(std::make_unique<RecordingFacility>("opener", "opener()", &log));
  EXPECT_EQ(registry.size(), 3u);
  EXPECT_EQ(registry.page_scripts(), (std::vector<std::string>{"dialog()", "opener()"}));
  EXPECT_NE(registry.find("fs"), nullptr);
  EXPECT_EQ(registry.find("clipboard-manager"), nullptr);
  registry.exit();
  EXPECT_EQ(log, (std::vector<std::string>{"dialog exits", "fs exits", "opener exits"}));
}

TEST(FacilityRegistry, TheDefaultPermissionSetGuardsEveryCall) {
  std::vector<std::string> log;
  FacilityRegistry registry;
  registry.add(std::make_unique<RecordingFacility>("made-up", "", &log));
  auto routed = route(registry, "plugin:made-up|anything");
  ASSERT_TRUE(routed.reply);
  EXPECT_EQ(routed.reply->error(), "Command plugin:made-up|anything not allowed by ACL");
  EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace kestrava::shell
