#pragma once
// Desktop-wide key and button state read from the X server, with what the main window's own
// events say is held (window_keys.hpp).
#include "framework/key_state.hpp"
#include "window_keys.hpp"

namespace fw::gtk {

// Each reading thread opens a display connection of its own on first use (never GTK's, which
// belongs to the main thread) and keeps it for the thread's life. A display that cannot be
// opened (a Wayland session without Xwayland) adds nothing to the window's own events.
class KeyState final : public KeyStateReader {
 public:
  void read_keyboard(KeyboardState& out) override;
  void read_buttons(ButtonState& out) override;

  WindowKeys& window_keys() { return window_keys_; }

 private:
  WindowKeys window_keys_;
};

}  // namespace fw::gtk
