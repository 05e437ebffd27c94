#include "key_state.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace fw::gtk {
namespace {

constexpr unsigned f8 = 74;      // X keycodes
constexpr unsigned kp_end = 87;  // keypad 1: End, or 1 with Num Lock on
constexpr int vk_f8 = 0x77;
constexpr int vk_end = 0x23;
constexpr int vk_numpad1 = 0x61;

// Reads on a fresh thread, as the watcher and capture do: each thread opens its own
// connection on first use, so it sees the DISPLAY set here.
void read(KeyState& reader, KeyboardState& keys, ButtonState& buttons) {
  ::setenv("DISPLAY", ":no-such-display", 1);
  std::thread([&] {
    reader.read_keyboard(keys);
    reader.read_buttons(buttons);
  }).join();
}

TEST(KeyState, WithoutADisplayNothingIsHeld) {
  KeyState reader;
  KeyboardState keys;
  keys.fill(-1);
  ButtonState buttons;
  buttons.fill(-1);
  read(reader, keys, buttons);
  EXPECT_EQ(keys, KeyboardState{});
  EXPECT_EQ(buttons, ButtonState{});
}

// Without any X server (a Wayland session without Xwayland) the window's own events are
// what is held: by keycode, with the same names and Num Lock rule as the X server's.
TEST(KeyState, WithoutADisplayTheWindowsEventsCount) {
  KeyState reader;
  WindowKeys& window = reader.window_keys();
  KeyboardState keys{};
  ButtonState buttons{};

  window.key(f8, true, false);
  window.key(kp_end, true, false);
  window.button(9, true);
  window.button(1, true);  // the primary button is never one of ours
  read(reader, keys, buttons);
  EXPECT_EQ(keys[vk_f8], key_down);
  EXPECT_EQ(keys[vk_end], key_down);
  EXPECT_EQ(keys[vk_numpad1], 0);
  EXPECT_EQ(buttons, (ButtonState{0, 0, key_down}));

  // The keypad key reads by the Num Lock state its latest event carried.
  window.key(kp_end, true, true);
  read(reader, keys, buttons);
  EXPECT_EQ(keys[vk_numpad1], key_down);
  EXPECT_EQ(keys[vk_end], 0);

  // A release clears that key alone.
  window.key(kp_end, false, true);
  window.button(9, false);
  window.button(2, true);
  read(reader, keys, buttons);
  EXPECT_EQ(keys[vk_f8], key_down);
  EXPECT_EQ(keys[vk_numpad1], 0);
  EXPECT_EQ(buttons, (ButtonState{key_down, 0, 0}));

  // Losing the focus releases what only the window knew: its releases go elsewhere.
  window.focus_out();
  read(reader, keys, buttons);
  EXPECT_EQ(keys, KeyboardState{});
  EXPECT_EQ(buttons, ButtonState{});
}

TEST(WindowKeys, AddsToWhatTheXServerReports) {
  WindowKeys window;
  window.key(f8, true, false);
  window.key(1000, true, false);  // past any X keycode: ignored
  XKeymap keymap{};
  keymap[50 / 8] = static_cast<char>(1 << (50 % 8));  // left Shift, from the X server
  window.add_to(keymap);
  XKeymap expected{};
  expected[50 / 8] = static_cast<char>(1 << (50 % 8));
  expected[f8 / 8] = static_cast<char>(expected[f8 / 8] | (1 << (f8 % 8)));
  EXPECT_EQ(keymap, expected);

  ButtonState buttons{key_down, 0, 0};
  window.button(8, true);
  window.add_to(buttons);
  EXPECT_EQ(buttons, (ButtonState{key_down, key_down, 0}));
}

}  // namespace
}  // namespace fw::gtk
