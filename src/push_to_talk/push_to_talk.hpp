#pragma once
// The push-to-talk binding, its page command, and the watcher that reports the bound key
// going down and up to every listener.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/app.hpp"
#include "framework/key_state.hpp"

namespace quenlix {

// The bound key name, shared: copies of a PushToTalk see and change the same binding.
// The text is kept as the page sent it; one that is no key name simply never counts as held.
class PushToTalk {
 public:
  PushToTalk();
  std::optional<std::string> key() const;
  void set_key(std::optional<std::string> key);
  // Whether the bound name is the name of this virtual-key code.
  bool binds(std::uint8_t code) const;

 private:
  struct Binding;
  std::shared_ptr<Binding> binding_;
};

// Page command: binds the text argument "key", or clears the binding for null or absent.
void set_ptt_key(fw::CommandCall& call);

// What one watcher cycle talks to.
struct WatcherIo {
  fw::KeyStateReader& keys;
  std::function<std::optional<bool>()> main_window_focused;  // none: no window or no answer
  std::function<void(bool pressed)> send;
  std::function<void(std::string_view line)> write_line;
};

inline constexpr std::chrono::milliseconds bound_poll_period{20};
inline constexpr std::chrono::milliseconds idle_poll_period{1000};

class PttWatcher {
 public:
  PttWatcher(PushToTalk binding, bool logging);
  // One cycle: reads the binding, polls the keys when one is bound, reports a change.
  // Returns how long to sleep before the next cycle.
  std::chrono::milliseconds step(WatcherIo& io);

 private:
  PushToTalk binding_;
  bool logging_;
  bool previous_pressed_ = false;
  bool key_line_written_ = false;
};

// Starts the watcher thread: unnamed, detached, running while the application lives.
// Fails with the system's description when the thread cannot be started.
fw::Result<void> start_ptt_watcher(const fw::App& app, PushToTalk binding);

}  // namespace quenlix
