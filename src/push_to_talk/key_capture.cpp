#include "push_to_talk/key_capture.hpp"

#include <memory>
#include <thread>
#include <vector>

#include "push_to_talk/key_names.hpp"

namespace quenlix {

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

void capture_key(fw::CommandCall& call, const CaptureClock& clock) {
  // The call moves into the task; the responder answers from the worker.
  auto task = std::make_shared<fw::CommandCall>(std::move(call));
  task->app.spawn([task, clock] {
    auto window = fw::calling_window(*task);
    if (!window) return task->responder.reject(window.error().description);
    const fw::Window& target = *window;
    const auto name = capture_next_key(task->app.key_state(), [&target] { return target.is_focused(); }, clock);
    if (name) {
      task->responder.resolve(*name);
    } else {
      task->responder.resolve(nullptr);
    }
  });
}

}  // namespace quenlix
