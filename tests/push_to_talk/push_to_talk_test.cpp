#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "framework/headless.hpp"
#include "push_to_talk/push_to_talk.hpp"
#include "shell_app.hpp"

namespace quenlix {
namespace {

using namespace std::chrono_literals;
using namespace quenlix::testing;
using PushToTalkInTheShell = StartedShell;
using SetPttKey = StartedShell;

// Inputs of a cycle: virtual-key codes, or a mouse button as button_base + index.
constexpr int button_base = 0x100;
constexpr int mouse4 = button_base + 1;

// One watcher on a scripted keyboard, recording everything it says in order.
struct WatcherRig {
  explicit WatcherRig(bool logging) : watcher(binding, logging) {}

  void set(int input, bool down) {
    const auto value = static_cast<std::int16_t>(down ? 0x8000 : 0);
    if (input >= button_base) {
      platform.set_button(input - button_base, value);
    } else {
      platform.set_key(input, value);
    }
  }
  std::chrono::milliseconds cycle() {
    WatcherIo io{.keys = platform.key_state(),
                 .main_window_focused =
                     [this] {
                       ++focus_queries;
                       return focused;
                     },
                 .send = [this](bool pressed) { transcript.push_back(pressed ? "event true" : "event false"); },
                 .write_line = [this](std::string_view line) { transcript.push_back("line " + std::string(line)); }};
    return watcher.step(io);
  }
  std::vector<std::string> events() const {
    std::vector<std::string> only;
    for (const auto& entry : transcript) {
      if (entry.rfind("event", 0) == 0) only.push_back(entry);
    }
    return only;
  }

  fw::headless::Platform platform;
  PushToTalk binding;
  PttWatcher watcher;
  std::optional<bool> focused = false;
  int focus_queries = 0;
  std::vector<std::string> transcript;
};

// Before a cycle: maybe a new binding, then keys going down and up. `{}` is a cycle where
// nothing changes.
struct Step {
  std::optional<std::optional<std::string>> bind{};  // none: the binding stays
  std::vector<int> down{};
  std::vector<int> up{};
};

struct SequenceCase {
  const char* what;
  std::vector<Step> steps;
  std::vector<std::string> events;
};
void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.what; }


class WatcherSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(WatcherSequence, ReportsOnlyChangesOfTheBoundKey) {
  WatcherRig rig(false);
  for (const Step& step : GetParam().steps) {
    if (step.bind) rig.binding.set_key(*step.bind);
    for (int input : step.down) rig.set(input, true);
    for (int input : step.up) rig.set(input, false);
    rig.cycle();
  }
  EXPECT_EQ(rig.events(), GetParam().events);
  EXPECT_EQ(rig.focus_queries, 0) << "the window is asked only for a log line";
  EXPECT_EQ(rig.transcript.size(), rig.events().size()) << "no output without logging";
}

const std::string went_down = "event true", went_up = "event false";
const auto unbound = std::optional<std::optional<std::string>>(std::in_place);  // clears the binding

INSTANTIATE_TEST_SUITE_P(
    PushToTalk, WatcherSequence,
    ::testing::Values(
        SequenceCase{"bind_press_release",
                     {{.bind = "F13"}, {.down = {vk_f13}}, {.up = {vk_f13}}, {}},
                     {went_down, went_up}},
        SequenceCase{"held_when_bound", {{.down = {vk_f13}}, {.bind = "F13"}, {}}, {went_down}},
        SequenceCase{"same_text_twice", {{.bind = "F13", .down = {vk_f13}}, {.bind = "F13"}, {.bind = "F13"}},
                     {went_down}},
        SequenceCase{"other_key_while_held", {{.bind = "A", .down = {'A'}}, {.bind = "B"}, {}}, {went_down, went_up}},
        SequenceCase{"other_held_key_while_held",
                     {{.bind = "A", .down = {'A', 'B'}}, {.bind = "B"}, {.up = {'B'}}},
                     {went_down, went_up}},
        SequenceCase{"cleared_while_held", {{.bind = "F13", .down = {vk_f13}}, {.bind = unbound}, {}},
                     {went_down, went_up}},
        SequenceCase{"cleared_while_up", {{.bind = "F13"}, {.bind = unbound}, {}}, {}},
        SequenceCase{"no_binding_many_keys", {{.down = {vk_f13, 'A', vk_lshift}}, {}, {.up = {vk_f13}}}, {}},
        SequenceCase{"not_key_names",
                     {{.bind = "Shift", .down = {vk_shift, vk_lshift}}, {.bind = "a", .down = {'A'}}, {.bind = ""},
                      {.bind = "F13 "}},
                     {}},
        SequenceCase{"sided_shift", {{.bind = "LShift", .down = {vk_shift, vk_rshift}}, {}}, {}},
        SequenceCase{"mouse4", {{.bind = "Mouse4"}, {.down = {mouse4}}, {.up = {mouse4}}}, {went_down, went_up}},
        SequenceCase{"tap_between_cycles", {{.bind = "F13"}, {.down = {vk_f13}, .up = {vk_f13}}}, {}}),
    [](const auto& test) { return std::string(test.param.what); });

TEST(PushToTalkWatcher, SleepsASecondUnboundAnd20msBound) {
  WatcherRig rig(false);
  EXPECT_EQ(rig.cycle(), 1000ms);
  EXPECT_EQ(rig.platform.keyboard_reads(), 0u) << "no snapshot without a binding";
  rig.binding.set_key("F13");
  EXPECT_EQ(rig.cycle(), 20ms);
  EXPECT_EQ(rig.platform.keyboard_reads(), 1u);
  rig.binding.set_key(std::nullopt);
  EXPECT_EQ(rig.cycle(), 1000ms);
}

TEST(PushToTalkWatcher, LogsTheKeyOnceAndALineBeforeEachEvent) {
  WatcherRig rig(true);
  rig.cycle();  // unbound: nothing to say
  rig.binding.set_key("F13");
  rig.cycle();
  rig.set(vk_f13, true);
  rig.focused = true;
  rig.cycle();
  rig.set(vk_f13, false);
  rig.focused = std::nullopt;  // no main window, or no answer
  rig.cycle();
  rig.binding.set_key("A");  // a new binding writes no second key line
  rig.focused = false;
  rig.set('A', true);
  rig.cycle();
  const std::vector<std::string> expected{
      "line ptt tus=Some(\"F13\") izin=true\n",
      "line ptt basili=true pencere_onde=Some(true)\n",
      went_down,
      "line ptt basili=false pencere_onde=None\n",
      went_up,
      "line ptt basili=true pencere_onde=Some(false)\n",
      went_down,
  };
  EXPECT_EQ(rig.transcript, expected);
  EXPECT_EQ(rig.focus_queries, 3);
}

TEST(PushToTalkBinding, CopiesShareOneBinding) {
  PushToTalk managed;
  PushToTalk watcher_copy = managed;
  EXPECT_EQ(watcher_copy.key(), std::nullopt);
  managed.set_key("Mouse5");
  EXPECT_EQ(watcher_copy.key(), "Mouse5");
  watcher_copy.set_key(std::nullopt);
  EXPECT_EQ(managed.key(), std::nullopt);
}

// The page's command: a text binds it, null or no key clears it.
TEST_F(SetPttKey, BindsTextAndClearsOnNullOrAbsent) {
  const std::vector<std::pair<fw::Json, std::optional<std::string>>> cases{
      {{{"key", "F13"}}, "F13"},
      {fw::Json::object(), std::nullopt},
      {{{"key", "Mouse4"}, {"other", 1}}, "Mouse4"},
      {{{"key", nullptr}}, std::nullopt},
      {{{"key", ""}}, ""},
  };
  for (const auto& [args, expected] : cases) {
    const auto answer = shell.call("set_ptt_key", args);
    EXPECT_TRUE(answer.ok) << args;
    EXPECT_EQ(answer.value, nullptr);
    EXPECT_EQ((*shell.app().state<PushToTalk>())->key(), expected) << args;
  }
}

// The real watcher thread of an assembled shell sends "ptt" to the page.
TEST_F(PushToTalkInTheShell, ThreadSendsPttToThePage) {
  shell.page().listen("ptt");
  ASSERT_TRUE(shell.call("set_ptt_key", {{"key", "F13"}}).ok);
  shell.platform->press(vk_f13);
  ASSERT_TRUE(shell.platform->pump_until([&] { return !shell.page().received("ptt").empty(); }));
  shell.platform->release(vk_f13);
  ASSERT_TRUE(shell.platform->pump_until([&] { return shell.page().received("ptt").size() == 2; }));
  EXPECT_EQ(shell.page().received("ptt"), (std::vector<fw::Json>{true, false}));
}

}  // namespace
}  // namespace quenlix
