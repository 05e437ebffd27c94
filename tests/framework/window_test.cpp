// The handle to a window: its queries from any thread, and a window that is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_app.hpp"

namespace fw {
namespace {

using test::TestApp;
using test::TestConfig;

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

}  // namespace
}  // namespace fw
