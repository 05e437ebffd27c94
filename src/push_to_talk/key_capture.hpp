#pragma once
// Key capture: the name of the next named key or extra mouse button held down, so the user
// can choose a push-to-talk key. Escape, a window that is not focused and a time-out give none.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "framework/app.hpp"
#include "framework/key_state.hpp"

namespace quenlix {

struct CaptureClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
  static CaptureClock system();
};

inline constexpr std::chrono::milliseconds capture_poll_period{20};

// Polls until a name is found, Escape is first, the window is not focused (or the query
// fails), or more than 7 whole seconds have passed. The focus is asked before every snapshot.
std::optional<std::string> capture_next_key(fw::KeyStateReader& keys,
                                            const std::function<std::optional<bool>()>& window_focused,
                                            const CaptureClock& clock);

// Whether a capture is running: from the moment its worker starts it until half a second
// after it answered (the key that ended it is still on its way). The main window's reload
// and zoom keys stay off meanwhile, so the key the user presses to bind is only captured.
bool key_capture_running();

// Page command, run on a worker (it polls for up to 7 s): answers the name or null. A caller
// that is not the content of a window of its own gets the channel's failure text.
void capture_key(fw::CommandCall& call);

}  // namespace quenlix
