#pragma once
// The keys and mouse buttons the main window's own events say are held. On Wayland the X
// server (Xwayland) knows the keyboard only while one of its own clients has the focus, and
// without an X server nothing else tells us at all; the window's events are always ours.
// They are kept by X keycode (GDK's hardware keycode: evdev code + 8 on the X11 and Wayland
// backends alike) and X button number, and read together with what the X server reports.
#include <mutex>

#include "framework/key_state.hpp"
#include "keycode_table.hpp"

namespace fw::gtk {

class WindowKeys {
 public:
  virtual ~WindowKeys() = default;

  // From the window's events, on the main thread. Virtual so that the engine library,
  // which makes the window, reaches them through the object the platform gives it.
  virtual void key(unsigned keycode, bool down, bool num_lock_on);
  virtual void button(unsigned number, bool down);
  // What only the window's events knew is no longer known once it loses the focus: its
  // releases go to another window.
  virtual void focus_out();

  // From any thread: the held keys and buttons added to those of `keymap` / `buttons`.
  void add_to(XKeymap& keymap) const;
  void add_to(ButtonState& buttons) const;
  // The Num Lock state the latest key event carried.
  bool num_lock_on() const;

 private:
  mutable std::mutex mutex_;
  XKeymap keys_{};
  ButtonState buttons_{};
  bool num_lock_on_ = false;
};

// The index of X button `number` in a ButtonState (middle, back, forward), or -1.
int button_index(unsigned number);

}  // namespace fw::gtk
