// The application the builder makes: its managed state, its windows and the run that ends
// with them (the handles to its windows: window_test.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test_app.hpp"

namespace fw {
namespace {

using test::TestApp;
using test::TestConfig;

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
