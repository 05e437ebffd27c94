#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/assembly.hpp"
#include "shell/main_window.hpp"
#include "shell/service.hpp"
#include "shell/web_rules.hpp"
#include "shell_app.hpp"

namespace quenlix {
namespace {

using namespace quenlix::testing;

TEST(MainWindow, IsCreatedOnTheServiceOriginWithTheShellsSettings) {
  auto shell = ShellApp::start();
  ASSERT_TRUE(shell.built.ok()) << shell.built.error().description;
  EXPECT_EQ(shell.platform->window_labels(), std::vector<std::string>{"main"});
  const fw::WindowSettings& s = shell.page().settings();
  EXPECT_EQ(s.label, "main");
  EXPECT_EQ(s.url, service_origin());
  EXPECT_EQ(s.title, "Quenlix");
  EXPECT_EQ(s.inner_size.width, 1100);
  EXPECT_EQ(s.inner_size.height, 760);
  ASSERT_TRUE(s.min_inner_size.has_value());
  EXPECT_EQ(s.min_inner_size->width, 380);
  EXPECT_EQ(s.min_inner_size->height, 560);
  EXPECT_EQ(s.color_scheme, fw::ColorScheme::dark);
  EXPECT_EQ(s.initialization_script,
            "document.addEventListener('DOMContentLoaded',()=>document.documentElement.classList.add('qx-desktop'));");
  // The engine switches they become on Windows: BrowserArguments in the Win32 platform tests.
  EXPECT_FALSE(s.engine.gpu_compositing);
  EXPECT_TRUE(s.engine.autoplay_without_gesture);
  EXPECT_TRUE(s.navigation_rule && s.permission_rule);
}

// The bound push-to-talk key is the user's talk key: it never reloads or zooms, whatever
// chord it is pressed in; every other key keeps its browser action. The rule is asked with
// the key that acts (R of Ctrl+R), never with a modifier held beside it.
TEST(MainWindow, BrowserKeysNeverActOnTheBoundPushToTalkKey) {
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
  auto shell = ShellApp::start();
  ASSERT_TRUE(shell.built.ok()) << shell.built.error().description;
  const auto& rule = shell.page().settings().browser_keys_rule;
  ASSERT_TRUE(rule);
  for (const Case& c : cases) {
    ASSERT_TRUE(shell.call("set_ptt_key", {{"key", c.binding}}).ok);
    EXPECT_EQ(rule(c.key), c.allowed) << "bound " << c.binding << ", key 0x" << std::hex << int(c.key);
  }
}

TEST(MainWindow, FailureToCreateItFailsTheStart) {
  auto platform = std::make_shared<fw::headless::Platform>();
  platform->fail_next_window("no web view runtime");
  fw::Builder builder(platform);
  assemble(builder);
  auto built = builder.build(embedded_configuration());
  ASSERT_FALSE(built.ok());
  EXPECT_NE(built.error().description.find("no web view runtime"), std::string::npos) << built.error().description;
}

TEST(NavigationRule, AllowsExactlyTheServiceHost) {
  const std::string host = *service_host();
  const std::vector<std::pair<std::string, bool>> cases{
      {std::string(service_origin()), true},
      {"https://" + host + "/rooms/1?x=y#z", true},
      {"http://" + host + ":8080/plain", true},
      {"wss://user:pw@" + host + "/socket", true},
      {"HTTPS://" + host + "/", true},
      {"https://sub." + host + "/", false},
      {"https://" + host + ".example/", false},
      {"https://example.com/" + host, false},
      {"https://example.com/?next=https://" + host + "/", false},
      {"about:blank", false},
      {"data:text/html,<p>" + host, false},
      {"mailto:someone@" + host, false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(allow_navigation({url}), allowed) << url;
}

TEST(NavigationRule, CancelledNavigationsLeaveThePageWhereItWas) {
  auto shell = ShellApp::start();
  ASSERT_TRUE(shell.built.ok()) << shell.built.error().description;
  EXPECT_FALSE(shell.page().navigate("https://other.example/"));
  EXPECT_EQ(shell.page().url(), service_origin());
  const std::string deeper = std::string(service_origin()) + "rooms";
  EXPECT_TRUE(shell.page().navigate(deeper));
  EXPECT_EQ(shell.page().url(), deeper);
}

TEST(PermissionRule, GrantsTheMicrophoneToServicePagesOnly) {
  const std::string origin(service_origin());
  const std::string host = *service_host();
  using K = fw::PermissionKind;
  using A = fw::PermissionAnswer;
  struct Case {
    K kind;
    std::string requesting, top_level;
    A answer;
  };
  const std::vector<Case> cases{
      {K::microphone, origin + "rooms/1", origin, A::allow},
      {K::microphone, "", origin + "rooms/1", A::allow},  // the engine does not say who asked
      {K::microphone, "https://ads.example/frame", origin, A::default_handling},
      {K::microphone, "", "https://other.example/", A::default_handling},
      {K::microphone, "http://" + host + "/", origin, A::default_handling},
      {K::microphone, "https://sub." + host + "/", origin, A::default_handling},
      {K::microphone, "", "", A::default_handling},
      {K::camera, origin, origin, A::default_handling},
      {K::notifications, origin, origin, A::default_handling},
      {K::geolocation, origin, origin, A::default_handling},
      {K::other, origin, origin, A::default_handling},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer_permission_request({c.kind, c.requesting, c.top_level}), c.answer)
        << static_cast<int>(c.kind) << " " << c.requesting << " / " << c.top_level;
  }
}

TEST(PermissionRule, ReachesTheEngineThroughTheWindow) {
  auto shell = ShellApp::start();
  ASSERT_TRUE(shell.built.ok()) << shell.built.error().description;
  EXPECT_EQ(shell.page().request_permission(fw::PermissionKind::microphone, ""), fw::PermissionAnswer::allow);
  EXPECT_EQ(shell.page().request_permission(fw::PermissionKind::camera, ""), fw::PermissionAnswer::default_handling);
  shell.page().set_url("https://other.example/");
  EXPECT_EQ(shell.page().request_permission(fw::PermissionKind::microphone, ""),
            fw::PermissionAnswer::default_handling);
}

}  // namespace
}  // namespace quenlix
