#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_commands/dispatcher.hpp"
#include "push_to_talk/push_to_talk.hpp"
#include "shell/service.hpp"
#include "shell_app.hpp"

namespace quenlix {
namespace {

using namespace quenlix::testing;
using CommandArguments = StartedShell;
using Dispatcher = StartedShell;
using AccessControl = StartedShell;

std::optional<std::string> bound_key(ShellApp& shell) { return (*shell.app().state<PushToTalk>())->key(); }

TEST_F(CommandArguments, RefusalsCarryTheChannelsTextsAndChangeNothing) {
  ASSERT_TRUE(shell.call("set_ptt_key", {{"key", "F13"}}).ok);

  const std::string key_prefix = "invalid args `key` for command `set_ptt_key`: ";
  const std::string challenge_prefix = "invalid args `challenge` for command `open_login`: ";
  struct Case {
    std::string command;
    fw::Json args;
    std::string text_start;
  };
  const std::vector<Case> cases{
      {"set_ptt_key", {{"key", 5}}, key_prefix + "invalid type: "},
      {"set_ptt_key", {{"key", true}}, key_prefix + "invalid type: "},
      {"set_ptt_key", {{"key", {"F13"}}}, key_prefix + "invalid type: "},
      {"open_login", fw::Json::object(), challenge_prefix + "command open_login missing required key challenge"},
      {"open_login", {{"challenge", nullptr}}, challenge_prefix + "invalid type: "},
      {"open_login", {{"challenge", 43}}, challenge_prefix + "invalid type: "},
  };
  for (const Case& c : cases) {
    const auto answer = shell.call(c.command, c.args);
    EXPECT_FALSE(answer.ok);
    ASSERT_TRUE(answer.value.is_string()) << answer.value;
    EXPECT_EQ(answer.value.get<std::string>().rfind(c.text_start, 0), 0u) << answer.value;
  }
  EXPECT_EQ(bound_key(shell), "F13");
  EXPECT_TRUE(shell.platform->opened_urls().empty());

  const auto bytes = shell.page().invoke_bytes("set_ptt_key", {1, 2, 3});
  ASSERT_TRUE(shell.platform->pump_until([&] { return shell.page().answer(bytes).has_value(); }));
  EXPECT_EQ(shell.page().answer(bytes)->value,
            key_prefix + "command set_ptt_key expected a value for key key but the IPC call used a bytes payload");
  EXPECT_EQ(bound_key(shell), "F13");
}

// The dispatcher compares names exactly; what it does not take it leaves unanswered.
TEST_F(Dispatcher, RoutesOnlyTheExactNames) {
  for (const char* name : {"Set_ptt_key", "set_ptt_key ", " set_ptt_key", "set-ptt-key", "capture", "", "TAKE_LOGIN_CODE"}) {
    bool answered = false;
    fw::CommandCall call{shell.app(), fw::Invoke{name, fw::Json::object(), "main", std::string(service_origin())},
                         fw::Responder([&](bool, const fw::Json&) { answered = true; })};
    EXPECT_FALSE(dispatch_command(call)) << '"' << name << '"';
    EXPECT_FALSE(call.responder.answered());
  }
  bool ok = false;
  fw::Json value;
  fw::CommandCall call{shell.app(), fw::Invoke{"take_login_code", fw::Json::object(), "main", std::string(service_origin())},
                       fw::Responder([&](bool answer_ok, const fw::Json& answer) { ok = answer_ok, value = answer; })};
  EXPECT_TRUE(dispatch_command(call));
  shell.platform->pump();
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, nullptr);
}

// Addresses the page may be at, and whether the shell's commands are open to it.
struct AccessCase {
  std::string url;
  bool admitted;
};

std::vector<AccessCase> access_cases() {
  const std::string origin(service_origin());
  const std::string host = service_host().value_or("");
  return {
      {origin, true},
      {origin + "rooms/42/voice", true},
      {origin + "rooms?invite=x&y=1", true},
      {origin + "#settings", true},
      {origin + "a/b?c=d#e", true},
      {"http://" + host + "/", false},
      {"https://other.example/", false},
      {"https://sub." + host + "/", false},
      {"https://" + host + ".evil.example/", false},
      {"about:blank", false},
      {"data:text/html,hi", false},
  };
}

TEST_F(AccessControl, OnlyServicePagesReachTheCommands) {
  shell.platform->press(vk_escape);  // an admitted capture ends at its first poll
  for (const AccessCase& c : access_cases()) {
    SCOPED_TRACE(c.url);
    shell.page().set_url(c.url);
    for (const fw::PageCommand& command : page_commands()) {
      EXPECT_EQ(shell.refused(command.name), !c.admitted) << command.name;
    }
  }
  EXPECT_TRUE(shell.platform->opened_urls().empty());
}

// Another window, even on the service origin, and the embedded placeholder page are refused.
TEST_F(AccessControl, OnlyTheMainWindowAndNoLocalPage) {
  fw::WindowSettings other;
  other.label = "other";
  other.url = std::string(service_origin());
  ASSERT_TRUE(shell.app().create_window(other).ok());
  fw::WindowSettings placeholder;
  placeholder.label = "placeholder";
  placeholder.url = "/index.html";
  ASSERT_TRUE(shell.app().create_window(placeholder).ok());
  const std::string local_url = shell.platform->page("placeholder")->url();

  auto& other_page = *shell.platform->page("other");
  const auto id = other_page.invoke("take_login_code", fw::Json::object());
  ASSERT_TRUE(shell.platform->pump_until([&] { return other_page.answer(id).has_value(); }));
  EXPECT_EQ(other_page.answer(id)->value, acl_refusal("take_login_code"));

  shell.page().set_url(local_url);
  for (const fw::PageCommand& command : page_commands()) {
    EXPECT_TRUE(shell.refused(command.name)) << command.name << " from " << local_url;
  }
  EXPECT_TRUE(shell.refused("event:listen")) << "event:listen from " << local_url;
}

TEST_F(AccessControl, PageMayListenButNotSendOrUseTheFacilities) {
  for (const char* name : {"event:emit", "opener:open-url", "opener:open-path", "opener:reveal-item-in-dir",
                           "deep-link:get-current", "deep-link:register", "deep-link:is-registered",
                           "Set_ptt_key", "set_ptt_key ", "SET_PTT_KEY", "set_pt_key", "window:close"}) {
    EXPECT_TRUE(shell.refused(name, {{"url", "https://example.com/"}, {"event", "ptt"}})) << name;
  }
  EXPECT_TRUE(shell.platform->opened_urls().empty());
  EXPECT_FALSE(shell.refused("event:listen", {{"event", "ptt"}}));
  EXPECT_FALSE(shell.refused("event:unlisten", {{"event", "ptt"}}));

  // A listener registered by the page gets the shell's events.
  shell.page().listen("ptt");
  ASSERT_TRUE(shell.app().emit("ptt", true).ok());
  shell.platform->pump();
  EXPECT_EQ(shell.page().received("ptt"), std::vector<fw::Json>{true});
}

TEST_F(AccessControl, APageThatLeavesLosesAccessAndRegainsItOnReturn) {
  shell.page().set_url("https://other.example/");
  EXPECT_TRUE(shell.refused("take_login_code"));
  shell.page().set_url(std::string(service_origin()) + "back");
  EXPECT_FALSE(shell.refused("take_login_code"));
}

}  // namespace
}  // namespace quenlix
