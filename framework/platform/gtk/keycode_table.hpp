#pragma once
// X keycodes (evdev code + 8, the same on every X server with the evdev or libinput driver)
// translated into the Windows virtual-key state the framework's key-state interface speaks.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "framework/key_state.hpp"

namespace fw::gtk {

// What XQueryKeymap gives: one bit per keycode, keycode k at byte k / 8, bit k % 8.
using XKeymap = std::array<char, 32>;

// The value of a held key or button.
inline constexpr std::int16_t key_down = static_cast<std::int16_t>(0x8000);

// Fills `out` from `keymap`: held codes read 0x8000, all others 0. The left/right
// modifiers also set their side-neutral code, as Windows does. Keypad keys that depend on
// Num Lock ask `num_lock_on` (at most once, and only when such a key is held, since asking
// costs a round trip to the X server).
void translate_keymap(const XKeymap& keymap, const std::function<bool()>& num_lock_on,
                      KeyboardState& out);

// The virtual-key code one keycode reads as (0 when it has none), as in translate_keymap.
std::uint8_t virtual_key_of(unsigned keycode, bool num_lock_on);

// The key of a virtual-key code as a global shortcut's trigger names it: its XKB keysym name
// on an unshifted United States layout ("F8", "a", "KP_7", "Shift_L"). Empty for a code
// without a key name of ours.
std::string_view trigger_name(std::uint8_t virtual_key);

}  // namespace fw::gtk
