#pragma once
// A small application for the framework's tests: an embedded configuration held in
// memory, a headless platform, and a window "main" on the test service.
#include <deque>
#include <memory>
#include <string>

#include "framework/app.hpp"
#include "framework/headless.hpp"

namespace fw::test {

inline constexpr const char* service_page = "https://app.example.com/";
// A start's executable, and a link of the scheme TestConfig::standard configures.
inline const std::string exe = "/usr/bin/quenlix";
inline const std::string link = "quenlix://auth?code=abc";
// The page names of the test applications, other than the framework's defaults, so that a
// name the framework failed to take from app.json shows.
inline const PageNames page_names{"probe", "probe-app", "probe.localhost"};
// app.json's "page" member giving them.
inline std::string page_names_member() {
  return R"("page":{"global":")" + page_names.global + R"(","localScheme":")" + page_names.local_scheme +
         R"(","localHost":")" + page_names.local_host + R"("})";
}

// Configuration files kept alive for the string views of EmbeddedConfig.
class TestConfig {
 public:
  TestConfig& file(std::string path, std::string content) {
    paths_.push_back(std::move(path));
    contents_.push_back(std::move(content));
    config_.files.push_back({paths_.back(), contents_.back()});
    return *this;
  }
  const EmbeddedConfig& embedded() const { return config_; }

  // app.json, a manifest for the commands "ping" and "echo", and a capability for the
  // window "main" on the test service that grants them and listening to events.
  static TestConfig standard(const std::string& identifier = "com.example.test") {
    TestConfig config;
    config.file("app.json", R"({"productName":"Test","version":"1.0.0","identifier":")" + identifier + R"(",)" +
                                page_names_member() +
                                R"(,"facilities":{"deep-link":{"desktop":{"schemes":["quenlix"]}}}})");
    config.file("permissions/app.json", R"({"permissions":[
        {"identifier":"allow-ping","commands":{"allow":["ping"]}},
        {"identifier":"deny-ping","commands":{"deny":["ping"]}},
        {"identifier":"allow-echo","commands":{"allow":["echo"]}}]})");
    config.file("capabilities/page.json", R"({"identifier":"page","windows":["main"],
        "remote":{"urls":["https://app.example.com/*"]},
        "permissions":["allow-ping","allow-echo","core:event:allow-listen","core:event:allow-unlisten"]})");
    return config;
  }

 private:
  std::deque<std::string> paths_, contents_;
  EmbeddedConfig config_;
};

// "ping" answers "pong"; "echo" answers its arguments (or the byte count of raw bytes).
inline bool test_commands(CommandCall& call) {
  if (call.invoke.command == "ping") {
    call.responder.resolve("pong");
    return true;
  }
  if (call.invoke.command == "echo") {
    if (const Json* args = std::get_if<Json>(&call.invoke.args)) {
      call.responder.resolve(*args);
    } else {
      call.responder.resolve(std::get<Bytes>(call.invoke.args).size());
    }
    return true;
  }
  return false;
}

inline WindowSettings main_window(std::string url = service_page) {
  WindowSettings settings;
  settings.label = "main";
  settings.url = std::move(url);
  return settings;
}

// Builds an application with the test commands and, when asked, the window "main".
struct TestApp {
  std::shared_ptr<headless::Platform> platform = std::make_shared<headless::Platform>();
  std::optional<App> app;

  TestApp() = default;
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;
  // Ends the application as the user would, so that it lets go of what its callbacks hold.
  ~TestApp() {
    if (!app) return;
    for (const auto& label : platform->window_labels()) platform->close_window(label);
    static_cast<void>(app->run());  // whatever ended it
  }

  Result<void> build(const TestConfig& config, bool with_window = true) {
    Builder builder(platform);
    builder.command_handler(test_commands);
    return build_with(std::move(builder), config, with_window);
  }
  Result<void> build_with(Builder builder, const TestConfig& config, bool with_window = true) {
    auto built = builder.build(config.embedded());
    if (!built) return built.error();
    if (!built->app) return Error{"handed over"};
    app = *built->app;
    if (with_window) {
      auto window = app->create_window(main_window());
      if (!window) return window.error();
    }
    return {};
  }
  headless::Page& page(std::string_view label = "main") { return *platform->page(label); }

  // The answer to call `id`, pumping the main-thread queue until it has arrived.
  headless::Answer answer(std::uint64_t id, std::string_view label = "main") {
    auto& p = page(label);
    platform->pump_until([&] { return p.answer(id).has_value(); });
    return p.answer(id).value_or(headless::Answer{false, "no answer"});
  }
};

}  // namespace fw::test
