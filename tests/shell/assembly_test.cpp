#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "login/login_code.hpp"
#include "main/assembly.hpp"
#include "push_to_talk/push_to_talk.hpp"
#include "shell_app.hpp"

namespace quenlix {
namespace {

using namespace quenlix::testing;

TEST(Assembly, EveryStartBeginsWithNoKeyAndNoCode) {
  for (int start = 0; start < 2; ++start) {
    auto shell = ShellApp::start();
    ASSERT_TRUE(shell.built.ok()) << shell.built.error().description;
    ASSERT_TRUE(shell.built->app.has_value()) << "the first start is the running instance";
    EXPECT_EQ((*shell.app().state<PushToTalk>())->key(), std::nullopt);
    EXPECT_EQ(shell.call("take_login_code").value, nullptr);
    // Leave something behind for the next start to not find.
    ASSERT_TRUE(shell.call("set_ptt_key", {{"key", "F13"}}).ok);
    (*shell.app().state<LoginCode>())->replace(std::string(token_a));
  }
}

TEST(Assembly, ClosingTheMainWindowEndsTheRunWhileTheWatcherPolls) {
  auto shell = ShellApp::start();
  ASSERT_TRUE(shell.built.ok()) << shell.built.error().description;
  ASSERT_TRUE(shell.call("set_ptt_key", {{"key", "F13"}}).ok);
  shell.platform->close_window("main");
  shell.app().run();  // returns: no window is left
  SUCCEED();
}

TEST(FailedStart, WritesOneLineWithTheDescription) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  write_failed_start(out, "window: no web view runtime");
  std::rewind(out);
  std::string written(256, '\0');
  written.resize(std::fread(written.data(), 1, written.size(), out));
  std::fclose(out);
  EXPECT_EQ(written, "Quenlix ba\xc5\x9flat\xc4\xb1lamad\xc4\xb1: window: no web view runtime\n");
}

TEST(FailedStartDeathTest, AbortsAfterTheLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(fail_start("no display"), "Quenlix ba.*lat.*lamad.*: no display");
}

}  // namespace
}  // namespace quenlix
