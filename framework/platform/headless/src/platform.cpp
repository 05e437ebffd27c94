// The headless platform: the main-thread queue, windows, and the system services it records.
#include "state.hpp"

namespace fw::headless {

void PlatformState::push(std::function<void()> task) {
  std::lock_guard lock(queue_mutex);
  queue.push_back(std::move(task));
  queued.notify_all();
}

std::deque<std::function<void()>> PlatformState::take() {
  std::lock_guard lock(queue_mutex);
  return std::exchange(queue, {});
}

Platform::Platform(std::vector<std::string> argv, std::string cwd) : state_(std::make_shared<PlatformState>()) {
  state_->argv = std::move(argv);
  state_->cwd = std::move(cwd);
  state_->single_instance = std::make_unique<SingleInstance>(state_);
}

Platform::~Platform() = default;

Result<void> Platform::initialize(const Config&) {
  state_->main_thread = std::this_thread::get_id();
  return {};
}

void Platform::set_transport(platform::Transport transport) { state_->transport = transport; }
platform::Transport Platform::transport() { return state_->transport; }

std::vector<std::string> Platform::argv() { return state_->argv; }
std::string Platform::cwd() { return state_->cwd; }

Result<std::unique_ptr<platform::NativeWindow>> Platform::create_window(const WindowSettings& settings,
                                                                        const platform::PageSetup& page,
                                                                        std::shared_ptr<platform::WebViewHost> host) {
  if (auto failure = std::exchange(state_->fail_next_window, std::nullopt)) return Error{*failure};
  auto window = std::make_shared<SimulatedPage>(settings, page, std::move(host));
  state_->windows.push_back(window);
  return std::unique_ptr<platform::NativeWindow>(std::make_unique<Window>(window));
}

void Platform::run() {
  while (!state_->windows.empty()) {
    {
      std::unique_lock lock(state_->queue_mutex);
      state_->queued.wait_for(lock, std::chrono::milliseconds(20), [&] { return !state_->queue.empty(); });
    }
    pump();
  }
}

void Platform::dispatch(std::function<void()> task) { state_->push(std::move(task)); }

bool Platform::on_main_thread() { return std::this_thread::get_id() == state_->main_thread; }

KeyStateReader& Platform::key_state() { return state_->keys; }

std::optional<platform::OsError> Platform::open_url(std::string_view url) {
  std::lock_guard lock(state_->urls_mutex);
  if (state_->open_failure) return state_->open_failure;
  state_->opened_urls.emplace_back(url);
  return std::nullopt;
}

platform::SingleInstanceTransport& Platform::single_instance() { return *state_->single_instance; }

std::vector<Monitor> Platform::monitors() { return state_->monitors; }
void Platform::set_monitors(std::vector<Monitor> monitors) { state_->monitors = std::move(monitors); }

void Platform::pump() {
  for (auto& task : state_->take()) task();
}

bool Platform::pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::unique_lock lock(state_->queue_mutex);
    state_->queued.wait_for(lock, std::chrono::milliseconds(5), [&] { return !state_->queue.empty(); });
  }
}

Page* Platform::page(std::string_view window_label) {
  for (const auto& window : state_->windows) {
    if (window->settings().label == window_label) return window.get();
  }
  return nullptr;
}

WindowFocus* Platform::window_focus(std::string_view window_label) {
  for (const auto& window : state_->windows) {
    if (window->settings().label == window_label) return &window->focus;
  }
  return nullptr;
}

std::vector<std::string> Platform::window_labels() {
  std::vector<std::string> labels;
  for (const auto& window : state_->windows) labels.push_back(window->settings().label);
  return labels;
}

void Platform::close_window(std::string_view window_label) {
  auto& windows = state_->windows;
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    if ((*it)->settings().label != window_label) continue;
    auto window = *it;
    windows.erase(it);
    window->closed = true;
    window->host()->on_closed();
    return;
  }
}

void Platform::lose_web_view(std::string_view window_label, std::string description) {
  for (const auto& window : state_->windows) {
    if (window->settings().label != window_label) continue;
    window->host()->on_failed(Error{std::move(description)});
    close_window(window_label);
    return;
  }
}

void Platform::fail_next_window(std::string description) { state_->fail_next_window = std::move(description); }

void Platform::set_key(int virtual_key, std::int16_t value) { state_->keys.set_key(virtual_key, value); }
void Platform::set_button(int index, std::int16_t value) { state_->keys.set_button(index, value); }
void Platform::release_all() { state_->keys.release_all(); }
std::uint64_t Platform::keyboard_reads() { return state_->keys.keyboard_reads(); }

std::vector<std::string> Platform::opened_urls() {
  std::lock_guard lock(state_->urls_mutex);
  return state_->opened_urls;
}

void Platform::fail_open(std::optional<platform::OsError> error) {
  std::lock_guard lock(state_->urls_mutex);
  state_->open_failure = std::move(error);
}

}  // namespace fw::headless

namespace fw::platform {
std::shared_ptr<Platform> make_default() { return std::make_shared<headless::Platform>(); }
}  // namespace fw::platform
