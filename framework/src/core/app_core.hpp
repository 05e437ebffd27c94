#pragma once
// The application's inner object, shared by every App and Window handle. Internal to
// fw_core: the public headers only name it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "access.hpp"
#include "contained.hpp"
#include "framework/app.hpp"
#include "framework/platform.hpp"
#include "worker_pool.hpp"

namespace fw::detail {

class WebViewHostImpl;

// One window and its web view. `native` is touched on the main thread only.
struct WindowEntry {
  std::string label;
  std::unique_ptr<platform::NativeWindow> native;
  std::shared_ptr<WebViewHostImpl> host;
};

// How long a thread other than the main thread waits for the main thread to answer.
inline constexpr std::chrono::milliseconds main_thread_wait{2000};

class AppCore {
 public:
  // Declared first so that it is destroyed last: windows and facilities still use it.
  std::shared_ptr<platform::Platform> platform;
  Config config;
  AccessTable access;
  std::string bridge_key;   // put on every message by bridge.js
  platform::PageSetup page;  // bridge and facility scripts, embedded pages
  std::unordered_map<std::type_index, std::shared_ptr<void>> states;  // fixed after build
  std::vector<std::unique_ptr<Facility>> facilities;                   // fixed after build
  CommandHandler handler;
  WorkerPool workers;
  std::atomic<bool> ended{false};
  std::optional<Error> failure;  // main thread: the first web view lost for good

  // Windows by label. The list is guarded; each entry's native window is main-thread only.
  std::shared_ptr<WindowEntry> find_window(std::string_view label) const;
  void add_window(std::shared_ptr<WindowEntry> entry);
  void drop_window(std::string_view label);
  std::vector<std::shared_ptr<WindowEntry>> windows() const;

  // In-process event listeners; called on the main thread after the pages.
  void add_listener(std::string event, std::function<void(const std::string&)> listener);
  // Main thread: delivers one event, already made into JSON text, to pages and listeners.
  void deliver_event(const std::string& event, const std::string& payload_json);

  // Runs `task` on the main thread, later; what it throws stays out of the event loop.
  void dispatch(std::function<void()> task);

  // Routes one admitted call: the core's own event commands, a facility's, or the handler.
  void route(CommandCall& call);

  // Runs `fn` on the main thread and gives its result; from another thread it waits at
  // most `main_thread_wait` and gives `fallback` when the loop does not answer in time.
  template <class T>
  T call_on_main(std::function<T()> fn, T fallback) {
    if (platform->on_main_thread()) return fn();
    if (ended.load()) return fallback;
    struct Slot {
      std::mutex mutex;
      std::condition_variable done;
      std::optional<T> value;
    };
    auto slot = std::make_shared<Slot>();
    dispatch([slot, fn = std::move(fn)] {
      T value = fn();
      std::lock_guard lock(slot->mutex);
      slot->value = std::move(value);
      slot->done.notify_all();
    });
    std::unique_lock lock(slot->mutex);
    if (!slot->done.wait_for(lock, main_thread_wait, [&] { return slot->value.has_value(); })) {
      return fallback;
    }
    return std::move(*slot->value);
  }

  // Drops what the application's callbacks hold, so that handles captured by them no
  // longer keep the application alive. Called when the event loop has ended.
  void release_callbacks();

 private:
  mutable std::mutex windows_mutex_;
  std::vector<std::shared_ptr<WindowEntry>> windows_;

  struct InProcessListener {
    std::string event;
    std::shared_ptr<std::function<void(const std::string&)>> handler;
  };
  std::mutex listeners_mutex_;
  std::vector<InProcessListener> listeners_;
};

// The inner object of a handle, for the framework's own code (facilities, the builder).
struct CoreAccess {
  static const std::shared_ptr<AppCore>& of(const App& app) { return app.core_; }
};

// The framework's side of one web view: the bridge messages it posts and the page
// listeners registered through it. Main thread only.
class WebViewHostImpl : public platform::WebViewHost {
 public:
  WebViewHostImpl(std::weak_ptr<AppCore> core, std::string label);

  void on_message(std::string_view text, std::unique_ptr<platform::MessageReply> reply) override;
  void on_document_started() override;
  void on_closed() override;
  void on_failed(const Error& error) override;

  std::uint64_t add_page_listener(const std::string& event);
  void remove_page_listener(const std::string& event, std::uint64_t id);
  std::vector<std::uint64_t> page_listeners(const std::string& event) const;
  // Which top-level document is shown: counts the documents started.
  std::uint64_t document() const { return document_; }

 private:
  void handle_message(std::string_view text, std::unique_ptr<platform::MessageReply> reply);

  std::weak_ptr<AppCore> core_;
  std::string label_;
  std::uint64_t document_ = 0;
  std::map<std::string, std::vector<std::uint64_t>, std::less<>> page_listeners_;
  std::uint64_t next_page_listener_ = 1;
  AccessVerdicts verdicts_;  // for the document shown
};

}  // namespace fw::detail
