#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "main/assembly.hpp"
#include "shell/main_window.hpp"
#include "shell/service.hpp"
#include "shell_app.hpp"

namespace fw {
void PrintTo(const LogicalSize& size, std::ostream* out) { *out << size.width << "x" << size.height; }
}  // namespace fw

namespace quenlix {
namespace {

using namespace quenlix::testing;
// The main window as the started shell has it: what the platform was asked to make, and
// what its page does.
using MainWindow = StartedShell;

// What the start makes of the main window: the one window, "main", showing the service, as
// the platform was asked to make it, its documents marked as shown in the desktop shell.
TEST_F(MainWindow, IsCreatedOnTheServiceOriginWithTheShellsSettings) {
  EXPECT_EQ(shell.platform->window_labels(), std::vector<std::string>{"main"});
  EXPECT_TRUE(shell.app().window("main").has_value());
  EXPECT_EQ(shell.page().url(), service_origin()) << "the first load passed the navigation rule";

  const fw::WindowSettings& made = shell.page().settings();
  EXPECT_EQ(made.title, "Quenlix");
  EXPECT_EQ(made.inner_size, (fw::LogicalSize{1100, 760}));
  EXPECT_EQ(made.min_inner_size, (fw::LogicalSize{380, 560}));
  EXPECT_EQ(made.color_scheme, fw::ColorScheme::dark);
  // The engine switches they become on Windows: BrowserArguments in the Win32 platform tests.
  EXPECT_FALSE(made.engine.gpu_compositing);
  EXPECT_TRUE(made.engine.autoplay_without_gesture);

  // Every top-level document: the marker is among the page's document-start scripts, in
  // the page's own world.
  const std::string marker =
      "document.addEventListener('DOMContentLoaded',()=>document.documentElement.classList.add('qx-desktop'));";
  EXPECT_TRUE(std::ranges::any_of(shell.page().page_setup().document_scripts,
                                  [&](const fw::platform::DocumentScript& script) {
                                    return script.world == fw::platform::ScriptWorld::page &&
                                           script.source.find(marker) != std::string::npos;
                                  }));
  // Its navigation and permission rules are the shell's: the two tests below.
}

// The bound push-to-talk key is the user's talk key: it never reloads or zooms, whatever
// chord it is pressed in; every other key keeps its browser action. The rule is asked with
// the key that acts (R of Ctrl+R), never with a modifier held beside it.
TEST_F(MainWindow, BrowserKeysNeverActOnTheBoundPushToTalkKey) {
  constexpr std::uint8_t vk_f5 = 0x74, vk_r = 'R', vk_0 = '0', vk_numpad0 = 0x60, vk_plus = 0xBB, vk_wheel = 0;
  struct Case {
    fw::Json binding;
    std::uint8_t key;  // F5; Ctrl+R; Ctrl+0; Ctrl+keypad 0; Ctrl+plus; Ctrl+wheel
    bool allowed;
  };
  const Case cases[] = {
      {nullptr, vk_f5, true},
      {nullptr, vk_wheel, true},
      {"F5", vk_f5, false},
      {"F5", vk_r, true},
      {"F13", vk_f5, true},
      {"R", vk_r, false},
      {"LControl", vk_r, true},  // Ctrl+R while talking with the left Control key
      {"Key0", vk_0, false},
      {"Key0", vk_numpad0, true},
      {"Numpad0", vk_numpad0, false},
      {"Numpad0", vk_0, true},
      {"Equal", vk_plus, false},
      {"Mouse4", vk_f5, true},
      {"f5", vk_f5, true},  // not a key name: binds nothing
      {"", vk_wheel, true},
  };
  const auto& rule = shell.page().settings().browser_keys_rule;
  ASSERT_TRUE(rule);
  for (const Case& c : cases) {
    ASSERT_TRUE(shell.call("set_ptt_key", {{"key", c.binding}}).ok);
    EXPECT_EQ(rule(c.key), c.allowed) << "bound " << c.binding << ", key 0x" << std::hex << int(c.key);
  }
}

// The window's page follows the shell's navigation rule (web_rules_test.cpp): a refused
// navigation leaves the page where it was.
TEST_F(MainWindow, CancelledNavigationsLeaveThePageWhereItWas) {
  EXPECT_FALSE(shell.page().navigate("https://other.example/"));
  EXPECT_EQ(shell.page().url(), service_origin());
  const std::string deeper = std::string(service_origin()) + "rooms";
  EXPECT_TRUE(shell.page().navigate(deeper));
  EXPECT_EQ(shell.page().url(), deeper);
}

// The engine's permission requests reach the shell's permission rule through the window.
TEST_F(MainWindow, PermissionRequestsReachThePermissionRule) {
  EXPECT_EQ(shell.page().request_permission(fw::PermissionKind::microphone, ""), fw::PermissionAnswer::allow);
  EXPECT_EQ(shell.page().request_permission(fw::PermissionKind::camera, ""), fw::PermissionAnswer::default_handling);
  shell.page().set_url("https://other.example/");
  EXPECT_EQ(shell.page().request_permission(fw::PermissionKind::microphone, ""),
            fw::PermissionAnswer::default_handling);
}

TEST(MainWindowCreation, FailureToCreateItFailsTheStart) {
  auto platform = std::make_shared<fw::headless::Platform>();
  platform->fail_next_window("no web view runtime");
  fw::Builder builder(platform);
  assemble(builder);
  auto built = builder.build(embedded_configuration());
  ASSERT_FALSE(built.ok());
  EXPECT_NE(built.error().description.find("no web view runtime"), std::string::npos) << built.error().description;
}

}  // namespace
}  // namespace quenlix
