#pragma once
// The reload and zoom keys a browser has, as one rule for every platform whose web view
// does not have them by itself (WebView2 has them: its browser accelerator keys).
#include <cstdint>
#include <optional>

namespace fw {

enum class BrowserAction { reload, reload_bypassing_cache, zoom_in, zoom_out, zoom_reset };

// The keys the rule knows, whatever the layout and Num Lock give them as symbols: "plus"
// is also "=" (plus without Shift on many layouts) and the keypad's "+", "minus" also "_"
// and the keypad's "-", "zero" also the keypad's 0.
enum class BrowserKey { f5, r, plus, minus, zero, other };

// The key of an X keysym (GDK's key values are X keysyms); `other` for every key the rule
// does not know. The keypad's 0 reads as Insert (KP_Insert) while Num Lock is off.
BrowserKey browser_key_of_keysym(std::uint32_t keysym);

struct KeyChord {
  BrowserKey key = BrowserKey::other;
  bool control = false;
  bool shift = false;
  bool alt = false;    // Alt or AltGr
  bool super = false;  // the logo key
};

// F5 and Ctrl+R reload; Shift or Ctrl with F5, and Ctrl+Shift+R, reload bypassing the
// cache; Ctrl with plus, minus or zero zooms in, out, back to 100 % (Shift does not
// matter: plus needs it on some layouts). Alt or the logo key held: no action.
std::optional<BrowserAction> browser_action(const KeyChord& chord);

// Ctrl with the wheel: towards the screen's top zooms in.
std::optional<BrowserAction> wheel_action(bool control, double delta_y);

// The usual page zoom steps, 25 % to 500 %, as WebView2 has them.
inline constexpr double zoom_steps[] = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                        1.25, 1.5,  1.75, 2.0, 2.5,  3.0, 4.0, 5.0};
// The next step above (`direction` > 0) or below the current zoom; the end step stays.
double next_zoom_step(double zoom, int direction);

}  // namespace fw
