// The reload and zoom keys of a browser.
#include "framework/browser_keys.hpp"

#include <iterator>

namespace fw {

BrowserKey browser_key_of_keysym(std::uint32_t keysym) {
  // The values of X11's keysymdef.h.
  switch (keysym) {
    case 0xffc2:  // F5
      return BrowserKey::f5;
    case 0x72:  // r
    case 0x52:  // R
      return BrowserKey::r;
    case 0x2b:    // plus
    case 0x3d:    // equal
    case 0xffab:  // KP_Add
      return BrowserKey::plus;
    case 0x2d:    // minus
    case 0x5f:    // underscore
    case 0xffad:  // KP_Subtract
      return BrowserKey::minus;
    case 0x30:    // 0
    case 0xffb0:  // KP_0
    case 0xff9e:  // KP_Insert
      return BrowserKey::zero;
    default:
      return BrowserKey::other;
  }
}

std::optional<BrowserAction> browser_action(const KeyChord& chord) {
  if (chord.alt || chord.super) return std::nullopt;
  switch (chord.key) {
    case BrowserKey::f5:
      return chord.control || chord.shift ? BrowserAction::reload_bypassing_cache : BrowserAction::reload;
    case BrowserKey::r:
      if (!chord.control) return std::nullopt;
      return chord.shift ? BrowserAction::reload_bypassing_cache : BrowserAction::reload;
    case BrowserKey::plus:
      if (chord.control) return BrowserAction::zoom_in;
      return std::nullopt;
    case BrowserKey::minus:
      if (chord.control) return BrowserAction::zoom_out;
      return std::nullopt;
    case BrowserKey::zero:
      if (chord.control) return BrowserAction::zoom_reset;
      return std::nullopt;
    case BrowserKey::other:
      break;
  }
  return std::nullopt;
}

std::optional<BrowserAction> wheel_action(bool control, double delta_y) {
  if (!control || delta_y == 0) return std::nullopt;
  return delta_y < 0 ? BrowserAction::zoom_in : BrowserAction::zoom_out;
}

double next_zoom_step(double zoom, int direction) {
  // A little slack, so a zoom read back from the engine as 1.2499999 is still 125 %.
  constexpr double slack = 0.005;
  if (direction > 0) {
    for (double step : zoom_steps) {
      if (step > zoom + slack) return step;
    }
    return std::end(zoom_steps)[-1];
  }
  for (auto it = std::rbegin(zoom_steps); it != std::rend(zoom_steps); ++it) {
    if (*it < zoom - slack) return *it;
  }
  return zoom_steps[0];
}

}  // namespace fw
