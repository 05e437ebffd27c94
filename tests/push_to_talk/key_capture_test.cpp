#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "framework/headless.hpp"
#include "push_to_talk/key_capture.hpp"
#include "shell_app.hpp"

namespace quenlix {
namespace {

using namespace std::chrono_literals;
using namespace quenlix::testing;
using KeyCaptureInTheShell = StartedShell;

// A clock that moves only when the capture sleeps, by `step` per sleep.
struct SteppingClock {
  std::chrono::steady_clock::time_point now{};
  std::chrono::milliseconds step = 20ms;
  CaptureClock clock() {
    return {[this] { return now; }, [this](std::chrono::milliseconds) { now += step; }};
  }
};

struct CaptureCase {
  const char* what;
  std::vector<std::vector<int>> keys_per_poll;  // keys held from that poll on (the last repeats)
  std::vector<std::optional<bool>> focus_per_poll;  // the last repeats
  std::optional<std::string> expected;
  std::uint64_t snapshots;
};
void PrintTo(const CaptureCase& c, std::ostream* out) { *out << c.what; }


class Capture : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(Capture, AnswersTheFirstNameOrNothing) {
  const CaptureCase& c = GetParam();
  fw::headless::Platform platform;
  SteppingClock time;
  std::size_t poll = 0;
  // The focus is asked right before each snapshot: the moment to set that poll's keys.
  auto focused = [&]() -> std::optional<bool> {
    const std::size_t at = std::min(poll, c.focus_per_poll.size() - 1);
    if (!c.keys_per_poll.empty()) {
      platform.release_all();
      for (int key : c.keys_per_poll[std::min(poll, c.keys_per_poll.size() - 1)]) platform.press(key);
    }
    ++poll;
    return c.focus_per_poll[at];
  };
  EXPECT_EQ(capture_next_key(platform.key_state(), focused, time.clock()), c.expected);
  EXPECT_EQ(platform.keyboard_reads(), c.snapshots);
}

const std::vector<std::optional<bool>> focused_throughout{true};

INSTANTIATE_TEST_SUITE_P(
    KeyCapture, Capture,
    ::testing::Values(
        CaptureCase{"f13", {{vk_f13}}, focused_throughout, "F13", 1},
        CaptureCase{"numpad5", {{vk_numpad5}}, focused_throughout, "Numpad5", 1},
        CaptureCase{"escape", {{vk_escape}}, focused_throughout, std::nullopt, 1},
        CaptureCase{"backspace_before_escape", {{vk_escape, vk_back}}, focused_throughout, "Backspace", 1},
        CaptureCase{"a_and_lshift_in_one_poll", {{vk_lshift, vk_shift, 'A'}}, focused_throughout, "A", 1},
        CaptureCase{"key_after_two_empty_polls", {{}, {}, {vk_lshift, vk_shift}}, focused_throughout, "LShift", 3},
        CaptureCase{"unnamed_keys_then_named", {{0x2C, 0x13, 0x01, 0x02}, {0x2C, 0x84}, {0x2C, 'Q'}},
                    focused_throughout, "Q", 3},
        CaptureCase{"unfocused_at_start", {{vk_f13}}, {false}, std::nullopt, 0},
        CaptureCase{"focus_query_fails", {{vk_f13}}, {std::nullopt}, std::nullopt, 0},
        CaptureCase{"focus_lost_midway", {{}}, {true, true, false}, std::nullopt, 2}),
    [](const auto& test) { return std::string(test.param.what); });

// Nothing held: the capture polls while fewer than 8 whole seconds have passed.
TEST(KeyCapture, GivesUpAtTheFirstPollAtOrPast8Seconds) {
  const std::vector<std::pair<std::chrono::milliseconds, std::uint64_t>> cases{
      {20ms, 400},    // polls at 0, 0.02 ... 7.98 s; the check at 8.00 s ends it
      {7999ms, 2},    // 0 and 7.999 s
      {8000ms, 1},    // 0, then 8 s
      {3s, 3},        // 0, 3, 6; 9 s ends it
  };
  for (const auto& [step, polls] : cases) {
    fw::headless::Platform platform;
    SteppingClock time;
    time.step = step;
    EXPECT_EQ(capture_next_key(platform.key_state(), [] { return true; }, time.clock()), std::nullopt);
    EXPECT_EQ(platform.keyboard_reads(), polls) << step.count() << " ms per poll";
  }
}

TEST(KeyCapture, MouseButtonsAreCapturedButNotClicks) {
  fw::headless::Platform platform;
  platform.press(0x01);
  platform.press(0x02);
  platform.set_button(0, static_cast<std::int16_t>(0x8000));
  SteppingClock time;
  EXPECT_EQ(capture_next_key(platform.key_state(), [] { return true; }, time.clock()), "Mouse3");
}

// The page's call: answered from a worker, while other calls go on.
TEST_F(KeyCaptureInTheShell, PageCallRunsAsATask) {
  const auto capture = shell.page().invoke("capture_key", {{"ignored", 1}});
  // A synchronous call is answered while the capture polls.
  EXPECT_TRUE(shell.call("take_login_code").ok);
  EXPECT_FALSE(shell.page().answer(capture).has_value());

  shell.platform->press(vk_f13);
  ASSERT_TRUE(shell.platform->pump_until([&] { return shell.page().answer(capture).has_value(); }));
  EXPECT_TRUE(shell.page().answer(capture)->ok);
  EXPECT_EQ(shell.page().answer(capture)->value, "F13");
}

TEST_F(KeyCaptureInTheShell, PageCallFromAnUnfocusedWindowAnswersNullWithoutPolling) {
  shell.window().focused = false;
  shell.platform->press(vk_f13);
  const auto reads = shell.platform->keyboard_reads();
  const auto answer = shell.call("capture_key");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);
  EXPECT_EQ(shell.platform->keyboard_reads(), reads);
}

// F5 pressed to bind it must not reload the page: the window's browser keys are off until
// the capture has answered (and its key has passed), then on again.
TEST_F(KeyCaptureInTheShell, TheMainWindowsBrowserKeysAreOffWhileACaptureRuns) {
  const auto& rule = shell.page().settings().browser_keys_rule;
  ASSERT_TRUE(rule);
  constexpr std::uint8_t vk_f5 = 0x74;
  ASSERT_TRUE(shell.platform->pump_until([&] { return rule(vk_f5); }));

  const auto capture = shell.page().invoke("capture_key", fw::Json::object());
  ASSERT_TRUE(shell.platform->pump_until([&] { return !rule(vk_f5); }));  // once the call has arrived
  shell.platform->press(vk_f13);
  ASSERT_TRUE(shell.platform->pump_until([&] { return shell.page().answer(capture).has_value(); }));
  EXPECT_TRUE(shell.platform->pump_until([&] { return rule(vk_f5); }));
}

}  // namespace
}  // namespace quenlix
