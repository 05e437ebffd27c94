// Building the application: order of facilities and setup, failed starts, managed state,
// windows and their handles (the configuration it reads: app_config_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "app_core.hpp"
#include "bridge_message.hpp"
#include "embedded_scripts.hpp"
#include "page_contract.hpp"
#include "framework/facilities.hpp"
#include "test_app.hpp"

namespace fw {
namespace {

using test::TestApp;
using test::TestConfig;

class Recording final : public Facility {
 public:
  Recording(std::string name, std::vector<std::string>& log, bool fails = false)
      : name_(std::move(name)), log_(log), fails_(fails) {}
  std::string_view name() const override { return name_; }
  Result<void> initialize(App&) override {
    log_.push_back(name_);
    if (fails_) return Error{name_ + " cannot start"};
    return {};
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  bool fails_;
};

TEST(Build, InitialisesFacilitiesInOrderThenRunsSetupOnce) {
  std::vector<std::string> log;
  TestApp t;
  Builder builder(t.platform);
  builder.facility(std::make_unique<Recording>("first", log))
      .facility(std::make_unique<Recording>("second", log))
      .setup([&](App&) -> Result<void> {
        log.push_back("setup");
        return {};
      });
  ASSERT_TRUE(t.build_with(std::move(builder), TestConfig::standard(), false));
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "setup"}));
}

TEST(Build, FailedStartGivesTheDescriptionAndStopsThere) {
  struct Case {
    const char* name;
    bool facility_fails;
    bool setup_fails;
    std::string description;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"facility", true, false, "broken cannot start", {"broken"}},
      {"setup", false, true, "the origin is not a URL", {"broken", "setup"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    auto platform = std::make_shared<headless::Platform>();
    Builder builder(platform);
    builder.facility(std::make_unique<Recording>("broken", log, c.facility_fails))
        .setup([&](App&) -> Result<void> {
          log.push_back("setup");
          if (c.setup_fails) return Error{"the origin is not a URL"};
          return {};
        });
    auto built = builder.build(TestConfig::standard().embedded());
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().description, c.description);
    EXPECT_EQ(log, c.log);
  }
}

struct Counter {
  int value = 0;
};
struct NeverManaged {};

TEST(State, IsFoundByTypeAndAMissingTypeIsNamed) {
  TestApp t;
  auto counter = std::make_shared<Counter>();
  Builder builder(t.platform);
  builder.manage(counter);
  ASSERT_TRUE(t.build_with(std::move(builder), TestConfig::standard(), false));

  auto found = t.app->state<Counter>();
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, counter.get());

  auto missing = t.app->state<NeverManaged>();
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().description.find("fw::(anonymous namespace)::NeverManaged"), std::string::npos)
      << missing.error().description;
}

TEST(Windows, FailureToCreateIsTheError) {
  TestApp t;
  ASSERT_TRUE(t.build(TestConfig::standard(), false));
  t.platform->fail_next_window("no web view runtime");
  auto failed = t.app->create_window(test::main_window());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().description, "no web view runtime");
  EXPECT_FALSE(t.app->window("main"));

  ASSERT_TRUE(t.app->create_window(test::main_window()));
  EXPECT_FALSE(t.app->create_window(test::main_window())) << "a second window with the same label";
}

TEST(Windows, HandleQueriesFromAnotherThreadAreAnsweredOnTheMainThread) {
  TestApp t;
  ASSERT_TRUE(t.build(TestConfig::standard()));
  auto* state = t.platform->window_focus("main");
  ASSERT_NE(state, nullptr);
  state->focused = false;
  state->minimized = true;
  Window window = *t.app->window("main");

  std::optional<bool> focused_before;
  bool restored = false;
  bool focus_given = false;
  std::atomic<bool> done{false};
  std::thread other([&] {
    focused_before = window.is_focused();
    restored = window.unminimize().ok();
    focus_given = window.set_focus().ok();
    done = true;
  });
  EXPECT_TRUE(t.platform->pump_until([&] { return done.load(); }));
  other.join();
  EXPECT_EQ(focused_before, false);
  EXPECT_TRUE(restored);
  EXPECT_TRUE(focus_given);
  EXPECT_EQ(state->calls, (std::vector<std::string>{"is_focused", "unminimize", "set_focus"}));
  EXPECT_FALSE(state->minimized);
  EXPECT_TRUE(state->focused);
}

TEST(Windows, HandleOfAClosedWindowAnswersNothing) {
  TestApp t;
  ASSERT_TRUE(t.build(TestConfig::standard()));
  Window window = *t.app->window("main");
  t.platform->close_window("main");
  EXPECT_FALSE(t.app->window("main"));
  EXPECT_EQ(window.is_focused(), std::nullopt);
  EXPECT_FALSE(window.unminimize());
  EXPECT_FALSE(window.set_focus());
}

TEST(Windows, RunEndsWhenTheLastWindowCloses) {
  TestApp t;
  ASSERT_TRUE(t.build(TestConfig::standard()));
  std::thread other([&] { t.app->dispatch([&] { t.platform->close_window("main"); }); });
  EXPECT_TRUE(t.app->run());
  other.join();
  EXPECT_TRUE(t.platform->window_labels().empty());
  EXPECT_FALSE(t.app->emit("ptt", true)) << "an ended application sends nothing";
}

// The run goes on while another window is open, and ends with the first loss.
TEST(Windows, RunEndsWithTheErrorOfTheFirstWebViewLostForGood) {
  TestApp t;
  ASSERT_TRUE(t.build(TestConfig::standard()));
  WindowSettings other = test::main_window();
  other.label = "other";
  ASSERT_TRUE(t.app->create_window(other));
  t.app->dispatch([&] {
    t.platform->lose_web_view("main", "the engine ended");
    EXPECT_EQ(t.platform->window_labels(), std::vector<std::string>{"other"});
    t.app->dispatch([&] { t.platform->lose_web_view("other", "the engine ended again"); });
  });
  const auto ran = t.app->run();
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().description, "the engine ended");
  EXPECT_TRUE(t.platform->window_labels().empty());
}

TEST(Windows, CallingWindowIsTheWindowWhoseWebViewCalled) {
  TestApp t;
  ASSERT_TRUE(t.build(TestConfig::standard()));
  CommandCall call{*t.app, Invoke{"ping", Json::object(), "main", test::service_page},
                   Responder([](bool, const Json&) {})};
  auto found = calling_window(call);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->label(), "main");

  call.invoke.window_label = "other";
  auto refused = calling_window(call);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().description, "the calling webview is not the content of a window of its own");
}

}  // namespace
}  // namespace fw
