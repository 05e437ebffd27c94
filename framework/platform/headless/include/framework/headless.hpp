#pragma once
// The in-process platform for tests: windows and web views are objects in memory, and the
// test plays the page, the user, the keyboard, the system browser and the second start.
//
// Threads: the thread that builds the application is the main thread. Tasks dispatched to
// it (answers, events, window queries from other threads) wait in a queue until the test
// calls `pump` / `pump_until`, or until `run()` runs the loop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/json.hpp"
#include "framework/platform.hpp"

namespace fw::headless {

// An answer the page received for one invoke.
struct Answer {
  bool ok = false;
  Json value;  // the success value, or the failure text as a JSON string
};

// The page shown in one window's web view, as the test drives it.
class Page {
 public:
  virtual ~Page() = default;
  // Posts a bridge message as bridge.js would: {"key","id","cmd","args"} with the page's
  // key. Returns the id; the answer arrives through the main-thread queue.
  virtual std::uint64_t invoke(std::string_view command, const Json& args) = 0;
  virtual std::uint64_t invoke_bytes(std::string_view command, std::vector<std::uint8_t> bytes) = 0;
  // Posts any text as a bridge message (malformed ones included).
  virtual void post_raw(std::string_view text) = 0;
  // Posts a text with the post's own way back, as WebKit's script message does: `done` gets
  // the text the framework answers through it instead of delivering, or nothing once the
  // framework drops it unanswered. Called once, where the framework answers or drops it.
  virtual void post_with_reply(std::string_view text, std::function<void(std::optional<std::string>)> done) = 0;
  // The answer to an invoke, once delivered.
  virtual std::optional<Answer> answer(std::uint64_t id) = 0;
  // Registers a page listener through event:listen; events are recorded per name. Returns
  // the id of that call: its answer holds the listener id (or the refusal).
  virtual std::uint64_t listen(std::string_view event) = 0;
  virtual std::vector<Json> received(std::string_view event) = 0;
  // Every message the framework delivered to the page (answers and events), as JSON.
  virtual std::vector<Json> delivered() = 0;
  // The messages the framework handed the engine, as texts.
  virtual std::vector<std::string> delivered_texts() = 0;

  // The top-level document's address. `set_url` changes it without a navigation (as a
  // same-document change would); `navigate` asks the navigation rule first and, when
  // allowed, starts a new document (page listeners are dropped). Returns whether it went.
  virtual std::string url() = 0;
  virtual void set_url(std::string url) = 0;
  virtual bool navigate(std::string url) = 0;
  // Asks the window's permission rule, as the engine would.
  virtual PermissionAnswer request_permission(PermissionKind kind, std::string requesting_url) = 0;

  virtual const WindowSettings& settings() = 0;
  virtual const platform::PageSetup& page_setup() = 0;
};

// The window's focus as the test controls it: what the focus query, restore and focus calls
// see and do.
struct WindowFocus {
  bool focused = true;
  bool minimized = false;
  bool focus_query_fails = false;
  bool unminimize_fails = false;
  bool set_focus_fails = false;
  std::vector<std::string> calls;  // "unminimize", "set_focus", "is_focused" in order
};

struct PlatformState;

class Platform : public platform::Platform {
 public:
  explicit Platform(std::vector<std::string> argv = {"/usr/bin/app"}, std::string cwd = "/");
  ~Platform() override;

  // The transport whose page texts the framework makes (WebView2's unless set before the
  // application is built).
  void set_transport(platform::Transport transport);

  // platform::Platform
  Result<void> initialize(const Config& config) override;
  platform::Transport transport() override;
  std::vector<std::string> argv() override;
  std::string cwd() override;
  Result<std::unique_ptr<platform::NativeWindow>> create_window(
      const WindowSettings& settings, const platform::PageSetup& page,
      std::shared_ptr<platform::WebViewHost> host) override;
  void run() override;
  void dispatch(std::function<void()> task) override;
  bool on_main_thread() override;
  KeyStateReader& key_state() override;
  std::optional<platform::OsError> open_url(std::string_view url) override;
  platform::SingleInstanceTransport& single_instance() override;
  std::vector<Monitor> monitors() override;

  // The desktop's monitors: none unless set.
  void set_monitors(std::vector<Monitor> monitors);

  // Main-thread queue.
  void pump();  // runs what is queued now
  // Pumps until `done` holds or `timeout` passes; returns `done()`.
  bool pump_until(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(15));

  // Windows and pages.
  // Null when no window has that label.
  Page* page(std::string_view window_label);
  WindowFocus* window_focus(std::string_view window_label);
  std::vector<std::string> window_labels();
  void close_window(std::string_view window_label);  // as the user would
  // The window's web view is lost for good (its engine ended): reported, then closed.
  void lose_web_view(std::string_view window_label, std::string description);
  // Makes the next create_window fail with this description.
  void fail_next_window(std::string description);

  // Keys, as GetAsyncKeyState would report them (bit 15 set = down). Thread-safe.
  void set_key(int virtual_key, std::int16_t value);
  void set_button(int index, std::int16_t value);  // 0 middle, 1 first extra, 2 second extra
  void press(int virtual_key) { set_key(virtual_key, static_cast<std::int16_t>(0x8000)); }
  void release(int virtual_key) { set_key(virtual_key, 0); }
  void release_all();
  std::uint64_t keyboard_reads();  // how many keyboard snapshots were read

  // The system's default URL handler.
  std::vector<std::string> opened_urls();
  void fail_open(std::optional<platform::OsError> error);

 private:
  std::shared_ptr<PlatformState> state_;
};

}  // namespace fw::headless
