#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "login/login_code.hpp"
#include "main/assembly.hpp"
#include "push_to_talk/push_to_talk.hpp"
#include "shell/service.hpp"
#include "shell_app.hpp"

namespace quenlix {
namespace {

using namespace quenlix::testing;
using AssembledShell = StartedShell;
using BuiltConfiguration = StartedShell;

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

TEST_F(AssembledShell, ClosingTheMainWindowEndsTheRunWhileTheWatcherPolls) {
  ASSERT_TRUE(shell.call("set_ptt_key", {{"key", "F13"}}).ok);
  shell.platform->close_window("main");
  EXPECT_TRUE(shell.app().run());  // returns: no window is left
  SUCCEED();
}

TEST_F(BuiltConfiguration, CarriesTheShellsIdentityAndItsOnePlaceholderPage) {
  const fw::Config& config = shell.app().config();
  EXPECT_EQ(config.product_name, "Quenlix");
  EXPECT_EQ(config.version, "0.2.0");
  EXPECT_EQ(config.identifier, "com.quenlix.desktop");
  EXPECT_TRUE(config.security.global_bridge);
  EXPECT_EQ(config.facilities["deep-link"]["desktop"]["schemes"], fw::Json::array({"quenlix"}));
  ASSERT_EQ(config.page_set.size(), 1u);
  EXPECT_EQ(config.page_set[0].path, "/index.html");
  EXPECT_EQ(config.page_set[0].content, "<!doctype html>\r\n<meta charset=\"utf-8\">\r\n<title>Quenlix</title>\r\n");
  // The window icons: the PNG images among app.json's bundle icons, in its order (signature
  // first).
  std::vector<std::string> icons;
  for (const auto& icon : config.icons) {
    icons.emplace_back(icon.path);
    EXPECT_TRUE(icon.content.starts_with("\x89PNG\r\n\x1a\n")) << icon.path;
  }
  EXPECT_EQ(icons, (std::vector<std::string>{"32x32.png", "128x128.png", "128x128@2x.png"}));
}

// The page capability names the very origin the code loads.
TEST(Configuration, CapabilityCarriesTheBuildsServiceOrigin) {
  bool found = false;
  for (const fw::EmbeddedFile& file : embedded_configuration().files) {
    if (file.path != "capabilities/page.json") continue;
    found = true;
    const auto capability = fw::Json::parse(file.content);
    EXPECT_EQ(capability["windows"], fw::Json::array({"main"}));
    EXPECT_EQ(capability["remote"]["urls"], fw::Json::array({std::string(service_origin()) + "*"}));
  }
  EXPECT_TRUE(found);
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

// The process ends normally when the main window is closed, and with the fatal line when
// its web view is lost for good (the engine ended).
TEST(EndDeathTest, ClosingTheMainWindowExitsNormally) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto shell = ShellApp::start();
        shell.platform->close_window("main");
        run_to_end(shell.app());
      },
      ::testing::ExitedWithCode(0), "^$");
}

TEST(EndDeathTest, ALostWebViewEndsWithTheFatalLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto shell = ShellApp::start();
        shell.platform->lose_web_view("main", "the browser process ended");
        run_to_end(shell.app());
      },
      "Quenlix ba.*lat.*lamad.*: the browser process ended");
}

}  // namespace
}  // namespace quenlix
