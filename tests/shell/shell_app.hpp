#pragma once
// A shell assembled exactly as the executable assembles it, on a headless platform the test
// drives: the test plays the page, the keyboard, the browser and second starts.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app.hpp"
#include "framework/headless.hpp"

namespace quenlix::testing {

inline constexpr int vk_back = 0x08, vk_escape = 0x1B, vk_shift = 0x10, vk_control = 0x11;
inline constexpr int vk_lshift = 0xA0, vk_rshift = 0xA1, vk_lcontrol = 0xA2, vk_rcontrol = 0xA3;
inline constexpr int vk_f13 = 0x7C, vk_numpad5 = 0x65;

// A valid login token (43 bytes) and another one.
inline constexpr std::string_view token_a = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJK-_0123";
inline constexpr std::string_view token_b = "ZYXWVUTSRQPONMLKJIHGFEDCBAzyxwvutsrqpo_-987";
static_assert(token_a.size() == 43 && token_b.size() == 43);

struct ShellApp {
  std::shared_ptr<fw::headless::Platform> platform;
  fw::Result<fw::Built> built = fw::Error{"not built"};

  // Assembles and builds; the application is the running instance unless one is running.
  static ShellApp start(std::vector<std::string> argv = {"/usr/bin/quenlix"});

  fw::App& app() { return *built.value().app; }
  fw::headless::Page& page() { return *platform->page("main"); }
  fw::headless::WindowFocus& window() { return *platform->window_focus("main"); }

  // Invokes from the main window's page and pumps until the answer arrives.
  fw::headless::Answer call(std::string_view command, const fw::Json& args = fw::Json::object());
  // Whether the access check refused the call with its refusal text.
  bool refused(std::string_view command, const fw::Json& args = fw::Json::object());
};

// A test on the shell as it starts: `shell` is assembled and built before the test body
// runs, and a start that failed ends the test there with the builder's reason. A suite of
// such tests names it for what it tests (`using KeyCaptureInTheShell = StartedShell;`).
class StartedShell : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(shell.built.ok()) << shell.built.error().description; }
  ShellApp shell = ShellApp::start();
};

// "Command <name> not allowed by ACL"
std::string acl_refusal(std::string_view command);

}  // namespace quenlix::testing
