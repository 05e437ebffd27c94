// The reload and zoom keys of a browser, and the zoom steps they go by.
#include <gtest/gtest.h>

#include "framework/browser_keys.hpp"

namespace fw {
namespace {

TEST(BrowserKeys, ReloadAndZoomChords) {
  using K = BrowserKey;
  using A = BrowserAction;
  struct Case {
    KeyChord chord;
    std::optional<BrowserAction> action;
  };
  const Case cases[] = {
      {{K::f5}, A::reload},
      {{K::f5, true}, A::reload_bypassing_cache},
      {{K::f5, false, true}, A::reload_bypassing_cache},
      {{K::r, true}, A::reload},
      {{K::r, true, true}, A::reload_bypassing_cache},
      {{K::r}, std::nullopt},  // typing an r
      {{K::r, false, true}, std::nullopt},
      {{K::plus, true}, A::zoom_in},
      {{K::plus, true, true}, A::zoom_in},  // Ctrl+Shift+= is Ctrl+plus on a US layout
      {{K::minus, true}, A::zoom_out},
      {{K::zero, true}, A::zoom_reset},
      {{K::zero, true, true}, A::zoom_reset},
      {{K::plus}, std::nullopt},
      {{K::minus}, std::nullopt},
      {{K::zero}, std::nullopt},
      {{K::r, true, false, true}, std::nullopt},           // Ctrl+Alt+R (and AltGr)
      {{K::plus, true, false, true}, std::nullopt},        // Ctrl+AltGr+plus types a character
      {{K::f5, false, false, false, true}, std::nullopt},  // logo+F5 belongs to the desktop
      {{K::other, true}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(browser_action(c.chord), c.action)
        << "key " << static_cast<int>(c.chord.key) << " ctrl " << c.chord.control << " shift " << c.chord.shift
        << " alt " << c.chord.alt << " super " << c.chord.super;
  }
}

// What X keysyms the keys are, whatever the layout and Num Lock give: the keypad's 0 is
// KP_Insert with Num Lock off.
TEST(BrowserKeys, KeysymChords) {
  using A = BrowserAction;
  struct Case {
    std::uint32_t keysym;
    bool control;
    std::optional<BrowserAction> action;
  };
  const Case cases[] = {
      {0xffc2, false, A::reload},  // F5
      {0x72, true, A::reload},     // Ctrl+r
      {0x52, true, A::reload},     // Ctrl+R (Caps Lock)
      {0x3d, true, A::zoom_in},    // Ctrl+=
      {0x2b, true, A::zoom_in},    // Ctrl+plus
      {0xffab, true, A::zoom_in},  // Ctrl+KP_Add
      {0x2d, true, A::zoom_out},   // Ctrl+minus
      {0x5f, true, A::zoom_out},   // Ctrl+underscore
      {0xffad, true, A::zoom_out},  // Ctrl+KP_Subtract
      {0x30, true, A::zoom_reset},   // Ctrl+0
      {0xffb0, true, A::zoom_reset},  // Ctrl+KP_0
      {0xff9e, true, A::zoom_reset},  // Ctrl+KP_Insert: keypad 0, Num Lock off
      {0xff63, true, std::nullopt},   // Ctrl+Insert (copies)
      {0xffb0, false, std::nullopt},  // KP_0 types a digit
      {0xff9e, false, std::nullopt},
      {0xffc3, false, std::nullopt},  // F6
  };
  for (const Case& c : cases) {
    EXPECT_EQ(browser_action({browser_key_of_keysym(c.keysym), c.control}), c.action)
        << "keysym 0x" << std::hex << c.keysym << " ctrl " << c.control;
  }
}

TEST(BrowserKeys, CtrlWheelTowardsTheTopZoomsIn) {
  EXPECT_EQ(wheel_action(true, -1.0), BrowserAction::zoom_in);
  EXPECT_EQ(wheel_action(true, 0.5), BrowserAction::zoom_out);
  EXPECT_EQ(wheel_action(false, -1.0), std::nullopt);  // a plain wheel scrolls the page
  EXPECT_EQ(wheel_action(true, 0.0), std::nullopt);    // a sideways scroll
}

TEST(ZoomSteps, GoOneUsualStepAndStopAtTheEnds) {
  EXPECT_EQ(next_zoom_step(1.0, 1), 1.1);
  EXPECT_EQ(next_zoom_step(1.0, -1), 0.9);
  EXPECT_EQ(next_zoom_step(1.2499999, 1), 1.5);  // an engine's rounding is still the step
  EXPECT_EQ(next_zoom_step(1.2500001, -1), 1.1);
  EXPECT_EQ(next_zoom_step(1.2, 1), 1.25);  // between two steps: the next one
  EXPECT_EQ(next_zoom_step(1.2, -1), 1.1);
  EXPECT_EQ(next_zoom_step(5.0, 1), 5.0);
  EXPECT_EQ(next_zoom_step(0.25, -1), 0.25);
  EXPECT_EQ(next_zoom_step(9.0, -1), 5.0);  // beyond the steps (zoomed by other means)
}

}  // namespace
}  // namespace fw
