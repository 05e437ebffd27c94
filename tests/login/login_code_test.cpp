#include <gtest/gtest.h>

#include <string>

#include "login/login_code.hpp"
#include "shell/service.hpp"
#include "shell_app.hpp"

namespace quenlix {
namespace {

using namespace quenlix::testing;
using OpenLogin = StartedShell;
using TakeLoginCode = StartedShell;

TEST(LoginToken, AcceptsExactly43BytesOfTheUrlSafeAlphabet) {
  EXPECT_TRUE(is_login_token(token_a));
  EXPECT_TRUE(is_login_token(token_b));
  EXPECT_TRUE(is_login_token(std::string(43, '-')));

  const std::string base(token_a);
  EXPECT_FALSE(is_login_token(base.substr(0, 42)));
  EXPECT_FALSE(is_login_token(base + "A"));
  EXPECT_FALSE(is_login_token(""));
  for (const char bad : std::string_view("=+/.% \t~\x7f\0", 10)) {
    std::string text = base;
    text[20] = bad;
    EXPECT_FALSE(is_login_token(text)) << "character " << static_cast<int>(bad);
  }
  // Non-ASCII never qualifies: 41 letters and a two-byte "é" are 43 bytes.
  EXPECT_FALSE(is_login_token(base.substr(0, 41) + "\xc3\xa9"));
  EXPECT_FALSE(is_login_token(base.substr(0, 42) + "\xc3\xa9"));
}

TEST(LoginCodeStore, ReplaceKeepsTheNewestAndTakeEmpties) {
  LoginCode store;
  EXPECT_EQ(store.take(), std::nullopt);
  store.replace(std::string(token_a));
  store.replace(std::string(token_b));
  EXPECT_EQ(store.take(), std::string(token_b));
  EXPECT_EQ(store.take(), std::nullopt);
}

TEST_F(OpenLogin, OpensTheLoginPageUnescaped) {
  (*shell.app().state<LoginCode>())->replace(std::string(token_b));

  const auto answer = shell.call("open_login", {{"challenge", token_a}, {"extra", true}});
  EXPECT_TRUE(answer.ok) << answer.value;
  EXPECT_EQ(answer.value, nullptr);
  EXPECT_EQ(shell.platform->opened_urls(),
            std::vector<std::string>{std::string(service_origin()) + "auth/app?challenge=" + std::string(token_a)});
  // The pending code is another matter.
  EXPECT_EQ(shell.call("take_login_code").value, token_b);
}

TEST_F(OpenLogin, RefusesMalformedChallengesAndReportsTheOpenersFailure) {
  for (const std::string& challenge : {std::string(token_a).substr(1), std::string(token_a) + "x",
                                      std::string(token_a).replace(3, 1, "="), std::string("")}) {
    const auto answer = shell.call("open_login", {{"challenge", challenge}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Geçersiz istek") << challenge;
  }
  EXPECT_TRUE(shell.platform->opened_urls().empty());

  shell.platform->fail_open(fw::platform::OsError{5, "Access is denied."});
  const auto answer = shell.call("open_login", {{"challenge", token_a}});
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "Access is denied. (os error 5)");
}

TEST_F(TakeLoginCode, HandsACodeOutOnce) {
  EXPECT_EQ(shell.call("take_login_code").value, nullptr);
  (*shell.app().state<LoginCode>())->replace(std::string(token_a));
  const auto first = shell.call("take_login_code", {{"any", "member"}});
  EXPECT_TRUE(first.ok);
  EXPECT_EQ(first.value, token_a);
  EXPECT_EQ(shell.call("take_login_code").value, nullptr);
}

}  // namespace
}  // namespace quenlix
