#pragma once
// The physical state of every key and of the extra mouse buttons, desktop-wide, as
// Windows' GetAsyncKeyState reports it: a 16-bit value per virtual-key code whose most
// significant bit is set while the key is down.
#include <array>
#include <cstdint>
#include <optional>

namespace fw {

using KeyboardState = std::array<std::int16_t, 256>;  // indexed by virtual-key code
using ButtonState = std::array<std::int16_t, 3>;      // middle, first extra, second extra

class KeyStateReader {
 public:
  virtual ~KeyStateReader() = default;
  // Reads all 256 codes before returning. Safe to call from several threads at once.
  virtual void read_keyboard(KeyboardState& out) = 0;
  virtual void read_buttons(ButtonState& out) = 0;
  // The push-to-talk key now bound (none: no key, or a mouse button), for a platform that
  // can also learn of that one key from the desktop. May be called from any thread.
  virtual void bind_talk_key(std::optional<std::uint8_t> virtual_key) { (void)virtual_key; }
};

}  // namespace fw
