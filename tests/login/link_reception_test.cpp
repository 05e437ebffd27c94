#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "framework/url.hpp"
#include "login/link_reception.hpp"
#include "login/login_code.hpp"
#include "shell_app.hpp"

namespace quenlix {
namespace {

using namespace quenlix::testing;
using LoginLink = StartedShell;
using SecondStart = StartedShell;
using Calls = std::vector<std::string>;

const std::string a(token_a), b(token_b);
const Calls brought_forward{"unminimize", "set_focus"};

// token_a with its hyphen written as a percent-escape.
std::string escaped_hyphen() {
  std::string text = a;
  return text.replace(text.find('-'), 1, "%2D");
}

struct LinkCase {
  std::string link;
  std::optional<std::string> stored;
};

TEST_F(LoginLink, StoresTheFirstValidCodeOfAnAuthLink) {
  const std::vector<LinkCase> cases{
      {"quenlix://auth?code=" + a, a},
      {"quenlix://auth/?code=" + a, a},
      {"quenlix://auth/callback/x?code=" + a, a},
      {"QUENLIX://auth?code=" + a, a},
      {"quenlix://user:pw@auth:99?code=" + a, a},
      {"quenlix://AUTH?code=" + a, std::nullopt},
      {"quenlix://login?code=" + a, std::nullopt},
      {"quenlix:auth?code=" + a, std::nullopt},
      {"quenlix:///auth?code=" + a, std::nullopt},
      {"https://auth?code=" + a, std::nullopt},
      {"quenlix://auth", std::nullopt},
      {"quenlix://auth?", std::nullopt},
      {"quenlix://auth#code=" + a, std::nullopt},
      {"quenlix://auth?state=1&challenge=" + a, std::nullopt},
      {"quenlix://auth?state=1&code=" + a, a},
      {"quenlix://auth?code=short&code=" + a, a},
      {"quenlix://auth?code=" + a + "x&code=" + b, b},
      {"quenlix://auth?code=" + a + "&code=" + b, a},
      {"quenlix://auth?code=" + escaped_hyphen(), a},
      {"quenlix://auth?%63ode=" + a, a},
      {"quenlix://auth?Code=" + a, std::nullopt},
      {"quenlix://auth?code=" + std::string(a).replace(a.find('-'), 1, "+"), std::nullopt},
      {"quenlix://auth?code=" + a + "#fragment", a},
      {"quenlix://auth?&&code=" + a + "&", a},
  };
  auto& store = **shell.app().state<LoginCode>();
  shell.page().listen("login-code");

  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.link);
    auto url = fw::url::parse(c.link);
    ASSERT_TRUE(url.ok()) << url.error().description;
    shell.window().calls.clear();
    const auto events_before = shell.page().received("login-code").size();

    handle_login_link(shell.app(), *url);
    shell.platform->pump();

    EXPECT_EQ(store.take(), c.stored);
    const auto events = shell.page().received("login-code");
    EXPECT_EQ(events.size() - events_before, c.stored ? 1u : 0u);
    if (c.stored && !events.empty()) {
      EXPECT_EQ(events.back(), nullptr);
    }
    EXPECT_EQ(shell.window().calls, c.stored ? brought_forward : Calls{});
  }
}

TEST_F(LoginLink, WindowFailuresDoNotStopTheHandOff) {
  shell.window().unminimize_fails = true;
  shell.window().set_focus_fails = true;
  shell.window().calls.clear();
  handle_login_link(shell.app(), *fw::url::parse("quenlix://auth?code=" + a));
  EXPECT_EQ(shell.window().calls, brought_forward);
  EXPECT_EQ(shell.call("take_login_code").value, a);
}

// A link on the first start's command line is stored before the window exists.
TEST(LinkReception, FirstStartLinkWaitsForThePage) {
  auto shell = ShellApp::start({"/usr/bin/quenlix", "quenlix://auth?code=" + a});
  ASSERT_TRUE(shell.built.ok()) << shell.built.error().description;
  shell.platform->pump();
  EXPECT_EQ(shell.window().calls, Calls{}) << "no window to bring forward yet";
  shell.page().listen("login-code");
  EXPECT_EQ(shell.call("take_login_code").value, a);
  EXPECT_EQ(shell.call("take_login_code").value, nullptr);
  EXPECT_TRUE(shell.page().received("login-code").empty());
}

struct SecondStartCase {
  const char* what;
  std::vector<std::string> argv;
  std::optional<std::string> stored;
};

TEST_F(SecondStart, HandsOverAndBringsTheWindowForward) {
  const std::vector<SecondStartCase> cases{
      {"with a link", {"/usr/bin/quenlix", "quenlix://auth?code=" + a}, a},
      {"without arguments", {"/usr/bin/quenlix"}, std::nullopt},
      {"link and one more argument", {"/usr/bin/quenlix", "quenlix://auth?code=" + a, "--x"}, std::nullopt},
      {"malformed code", {"/usr/bin/quenlix", "quenlix://auth?code=abc"}, std::nullopt},
      {"foreign scheme", {"/usr/bin/quenlix", "https://auth?code=" + a}, std::nullopt},
  };
  ShellApp& first = shell;  // the running instance
  for (const SecondStartCase& c : cases) {
    SCOPED_TRACE(c.what);
    first.window().calls.clear();
    first.window().minimized = true;

    auto second = ShellApp::start(c.argv);
    ASSERT_TRUE(second.built.ok()) << second.built.error().description;
    EXPECT_TRUE(second.built->handed_over);
    EXPECT_FALSE(second.built->app.has_value());
    EXPECT_TRUE(second.platform->window_labels().empty()) << "a second start never reaches the setup step";

    // The link handler brings the window forward, and the hand-over does so again.
    const Calls expected = c.stored ? Calls{"unminimize", "set_focus", "unminimize", "set_focus"} : brought_forward;
    ASSERT_TRUE(first.platform->pump_until([&] { return first.window().calls.size() >= expected.size(); }));
    EXPECT_EQ(first.window().calls, expected);
    EXPECT_FALSE(first.window().minimized);
    EXPECT_EQ((*first.app().state<LoginCode>())->take(), c.stored);
  }
}

}  // namespace
}  // namespace quenlix
