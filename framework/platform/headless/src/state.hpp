#pragma once
// The headless platform's shared state: the main-thread queue, the windows, the scripted
// keys, the recorded URLs and the single-instance claim.
#include <condition_variable>
#include <map>
#include <deque>
#include <thread>

#include "framework/headless.hpp"

namespace fw::headless {

class SimulatedPage;
struct PlatformState;

class KeyState final : public KeyStateReader {
 public:
  void read_keyboard(KeyboardState& out) override;
  void read_buttons(ButtonState& out) override;
  void set_key(int virtual_key, std::int16_t value);
  void set_button(int index, std::int16_t value);
  void release_all();
  std::uint64_t keyboard_reads();

 private:
  std::mutex mutex_;
  KeyboardState keys_{};
  ButtonState buttons_{};
  std::uint64_t reads_ = 0;
};

// What the process-wide registry keeps of a primary instance.
struct Claim {
  std::weak_ptr<PlatformState> owner;
  std::function<void(std::vector<std::string>, std::string)> on_second_start;
};

class SingleInstance final : public platform::SingleInstanceTransport {
 public:
  explicit SingleInstance(std::weak_ptr<PlatformState> owner) : owner_(std::move(owner)) {}
  Result<Role> claim(const std::string& identifier, const std::vector<std::string>& argv, const std::string& cwd,
                     std::function<void(std::vector<std::string>, std::string)> on_second_start) override;

 private:
  std::weak_ptr<PlatformState> owner_;
  std::shared_ptr<Claim> claim_;  // held while this platform is the primary
};

struct PlatformState {
  std::vector<std::string> argv;
  std::string cwd;
  std::thread::id main_thread = std::this_thread::get_id();
  platform::Transport transport = platform::Transport::webview2;

  std::mutex queue_mutex;
  std::condition_variable queued;
  std::deque<std::function<void()>> queue;
  void push(std::function<void()> task);
  // Takes what is queued now; runs nothing.
  std::deque<std::function<void()>> take();

  // Main thread only.
  std::vector<std::shared_ptr<SimulatedPage>> windows;
  std::optional<std::string> fail_next_window;

  KeyState keys;

  std::mutex urls_mutex;
  std::vector<std::string> opened_urls;
  std::optional<platform::OsError> open_failure;

  std::unique_ptr<SingleInstance> single_instance;

  std::vector<Monitor> monitors;
};

// A window's simulated page (page.cpp), shared by the Window the framework holds and the
// platform's list of open windows.
class SimulatedPage final : public Page {
 public:
  SimulatedPage(WindowSettings settings, platform::PageSetup page, std::shared_ptr<platform::WebViewHost> host);

  // Page
  std::uint64_t invoke(std::string_view command, const Json& args) override;
  std::uint64_t invoke_bytes(std::string_view command, std::vector<std::uint8_t> bytes) override;
  void post_raw(std::string_view text) override;
  void post_with_reply(std::string_view text, std::function<void(std::optional<std::string>)> done) override;
  std::optional<Answer> answer(std::uint64_t id) override;
  std::uint64_t listen(std::string_view event) override;
  std::vector<Json> received(std::string_view event) override;
  std::vector<Json> delivered() override;
  std::vector<std::string> delivered_texts() override;
  std::string url() override;
  void set_url(std::string url) override;
  bool navigate(std::string url) override;
  PermissionAnswer request_permission(PermissionKind kind, std::string requesting_url) override;
  const WindowSettings& settings() override { return settings_; }
  const platform::PageSetup& page_setup() override { return page_; }

  // What the Window's calls reach.
  std::optional<bool> is_focused();
  Result<void> unminimize();
  Result<void> set_focus();
  void deliver(std::string_view text);

  WindowFocus focus;
  const std::shared_ptr<platform::WebViewHost>& host() const { return host_; }
  bool closed = false;

 private:
  std::uint64_t post(Json message);

  WindowSettings settings_;
  platform::PageSetup page_;
  std::shared_ptr<platform::WebViewHost> host_;
  std::string url_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Answer> answers_;
  std::map<std::string, std::vector<Json>, std::less<>> received_;
  std::vector<Json> delivered_;
  std::vector<std::string> delivered_texts_;
};

// What the framework holds of a headless window (window.cpp).
class Window final : public platform::NativeWindow {
 public:
  explicit Window(std::shared_ptr<SimulatedPage> page) : page_(std::move(page)) {}
  std::optional<bool> is_focused() override;
  Result<void> unminimize() override;
  Result<void> set_focus() override;
  std::string current_url() override;
  void deliver(std::string_view text) override;

 private:
  std::shared_ptr<SimulatedPage> page_;
};

}  // namespace fw::headless
