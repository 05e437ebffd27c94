#include "window_keys.hpp"

namespace fw::gtk {

int button_index(unsigned number) {
  // Buttons 2, 8 and 9 are the middle and the two extra buttons.
  switch (number) {
    case 2:
      return 0;
    case 8:
      return 1;
    case 9:
      return 2;
    default:
      return -1;
  }
}

void WindowKeys::key(unsigned keycode, bool down, bool num_lock_on) {
  if (keycode >= keys_.size() * 8) return;
  const auto bit = static_cast<char>(1 << (keycode % 8));
  std::lock_guard<std::mutex> lock(mutex_);
  char& byte = keys_[keycode / 8];
  byte = static_cast<char>(down ? (byte | bit) : (byte & ~bit));
  num_lock_on_ = num_lock_on;
}

void WindowKeys::button(unsigned number, bool down) {
  const int index = button_index(number);
  if (index < 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  buttons_[static_cast<std::size_t>(index)] = down ? key_down : 0;
}

void WindowKeys::focus_out() {
  std::lock_guard<std::mutex> lock(mutex_);
  keys_.fill(0);
  buttons_.fill(0);
}

void WindowKeys::add_to(XKeymap& keymap) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t i = 0; i < keymap.size(); ++i) keymap[i] = static_cast<char>(keymap[i] | keys_[i]);
}

void WindowKeys::add_to(ButtonState& buttons) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (buttons_[i] != 0) buttons[i] = key_down;
  }
}

bool WindowKeys::num_lock_on() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return num_lock_on_;
}

}  // namespace fw::gtk
