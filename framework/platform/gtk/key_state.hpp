#pragma once
// Desktop-wide key and button state read from the X server, with what the main window's own
// events say is held (window_keys.hpp) and the talk key as the desktop's global shortcut
// reports it (global_shortcuts.hpp).
#include "framework/key_state.hpp"
#include "global_shortcuts.hpp"
#include "window_keys.hpp"

namespace fw::gtk {

// Each reading thread opens a display connection of its own on first use (never GTK's, which
// belongs to the main thread) and keeps it for the thread's life. A display that cannot be
// opened (a Wayland session without Xwayland) adds nothing to the window's own events; the
// talk key held through the portal counts either way.
class KeyState final : public KeyStateReader {
 public:
  void read_keyboard(KeyboardState& out) override;
  void read_buttons(ButtonState& out) override;
  void bind_talk_key(std::optional<std::uint8_t> virtual_key) override;

  WindowKeys& window_keys() { return window_keys_; }

 private:
  WindowKeys window_keys_;
  GlobalShortcuts shortcuts_;
};

}  // namespace fw::gtk
