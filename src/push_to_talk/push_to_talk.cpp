#include "push_to_talk/push_to_talk.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "framework/thread.hpp"
#include "page_commands/events.hpp"
#include "push_to_talk/key_names.hpp"
#include "push_to_talk/watcher_log.hpp"
#include "shell/diagnostic_output.hpp"
#include "shell/main_window.hpp"

namespace quenlix {

struct PushToTalk::Binding {
  std::mutex mutex;
  std::optional<std::string> key;
};

PushToTalk::PushToTalk() : binding_(std::make_shared<Binding>()) {}

std::optional<std::string> PushToTalk::key() const {
  std::lock_guard lock(binding_->mutex);
  return binding_->key;
}

void PushToTalk::set_key(std::optional<std::string> key) {
  std::optional<std::string> old;  // freed after the lock is released
  std::lock_guard lock(binding_->mutex);
  old = std::exchange(binding_->key, std::move(key));
}

bool PushToTalk::binds(std::uint8_t code) const {
  const std::string_view name = key_name(code);
  return !name.empty() && key() == name;
}

void set_ptt_key(fw::CommandCall& call) {
  auto binding = call.app.state<PushToTalk>();
  if (!binding) return call.responder.reject(binding.error().description);
  auto key = fw::optional_text_arg(call.invoke, "key");
  if (!key) return call.responder.reject(key.error().description);
  // The platform may also hear of this one key from the desktop (a global shortcut).
  const std::optional<std::uint8_t> code = key.value() ? key_code(**key) : std::nullopt;
  (*binding)->set_key(std::move(key).value());
  call.app.key_state().bind_talk_key(code);
  call.responder.resolve(nullptr);
}

PttWatcher::PttWatcher(PushToTalk binding, bool logging) : binding_(std::move(binding)), logging_(logging) {}

std::chrono::milliseconds PttWatcher::step(WatcherIo& io) {
  const std::optional<std::string> key = binding_.key();
  bool pressed = false;
  if (key) {
    if (logging_ && !key_line_written_) io.write_line(ptt_key_line(*key));
    key_line_written_ = true;  // once per run, whatever bindings follow
    const std::vector<std::string> held = held_key_names(io.keys);
    pressed = std::find(held.begin(), held.end(), *key) != held.end();
  }
  if (pressed != previous_pressed_) {
    if (logging_) io.write_line(ptt_change_line(pressed, io.main_window_focused()));
    io.send(pressed);
    previous_pressed_ = pressed;
  }
  return key ? bound_poll_period : idle_poll_period;
}

fw::Result<void> start_ptt_watcher(const fw::App& app, PushToTalk binding) {
  return fw::start_detached_thread([weak = fw::WeakApp(app), binding = std::move(binding)] {
    PttWatcher watcher(binding, ptt_logging_requested());
    for (;;) {
      std::chrono::milliseconds pause{};
      {
        // Held for one cycle only, so the application can end while the thread sleeps.
        std::optional<fw::App> live = weak.lock();
        if (!live) return;
        const fw::App& app_now = *live;
        WatcherIo io{
            .keys = app_now.key_state(),
            .main_window_focused = [&app_now]() -> std::optional<bool> {
              auto window = app_now.window(main_window_label);
              if (!window) return std::nullopt;
              return window->is_focused();
            },
            .send = [&app_now](bool pressed) { (void)app_now.emit(ptt_event, pressed); },
            .write_line = [](std::string_view line) { write_text(stderr, line); },
        };
        pause = watcher.step(io);
      }
      std::this_thread::sleep_for(pause);
    }
  });
}

}  // namespace quenlix
