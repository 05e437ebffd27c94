#include "push_to_talk/key_capture.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include "push_to_talk/key_names.hpp"

namespace quenlix {

namespace {

std::atomic<int> running_captures{0};
std::atomic<std::chrono::steady_clock::rep> last_capture_end{0};

// The key that ends a capture reaches the window (through the page, which leaves it alone)
// a little after the capture saw it held; until then it still counts as captured.
constexpr std::chrono::milliseconds key_in_flight{500};

}  // namespace

bool key_capture_running() {
  if (running_captures.load() > 0) return true;
  const auto ended = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(last_capture_end.load()));
  return std::chrono::steady_clock::now() - ended < key_in_flight;
}

CaptureClock CaptureClock::system() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }};
}

std::optional<std::string> capture_next_key(fw::KeyStateReader& keys,
                                            const std::function<std::optional<bool>()>& window_focused,
                                            const CaptureClock& clock) {
  const auto start = clock.now();
  for (;;) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(clock.now() - start);
    if (elapsed.count() > 7) return std::nullopt;
    const std::optional<bool> focused = window_focused();
    if (!focused || !*focused) return std::nullopt;
    std::vector<std::string> held = held_key_names(keys);
    if (!held.empty()) {
      if (held.front() == "Escape") return std::nullopt;
      return std::move(held.front());
    }
    clock.sleep(capture_poll_period);
  }
}

void capture_key(fw::CommandCall& call) {
  struct Running {
    Running() { ++running_captures; }
    ~Running() {
      last_capture_end = std::chrono::steady_clock::now().time_since_epoch().count();
      --running_captures;
    }
  } running;
  auto window = fw::calling_window(call);
  if (!window) return call.responder.reject(window.error().description);
  const fw::Window& target = *window;
  const auto name =
      capture_next_key(call.app.key_state(), [&target] { return target.is_focused(); }, CaptureClock::system());
  if (name) {
    call.responder.resolve(*name);
  } else {
    call.responder.resolve(nullptr);
  }
}

}  // namespace quenlix
