#pragma once
// The application: builder, facilities, managed state, command handler, setup hook, the
// event loop, windows, events and the worker pool.
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "framework/command.hpp"
#include "framework/config.hpp"
#include "framework/json.hpp"
#include "framework/key_state.hpp"
#include "framework/result.hpp"
#include "framework/window.hpp"

namespace fw {

namespace platform {
class Platform;
}

class Facility;
class WeakApp;

namespace detail {
struct CoreAccess;
}

// A handle to the built application; cheap to copy, usable from any thread unless a
// method says otherwise.
class App {
 public:
  explicit App(std::shared_ptr<detail::AppCore> core);

  // Managed state by type. Fails with a description naming the type when it was never
  // put under management.
  template <class T>
  Result<T*> state() const {
    void* found = find_state(std::type_index(typeid(T)));
    if (found == nullptr) return Error{missing_state_description(typeid(T).name())};
    return static_cast<T*>(found);
  }

  // A registered facility by type, or null.
  template <class F>
  F* facility() const {
    for (Facility* f : facilities()) {
      if (auto* typed = dynamic_cast<F*>(f)) return typed;
    }
    return nullptr;
  }

  // Main thread only. The window exists when this returns without error.
  Result<Window> create_window(WindowSettings settings) const;
  std::optional<Window> window(std::string_view label) const;

  // Sends an event to every page listener of that name (every web view), then to the
  // in-process listeners. Any thread; delivery happens on the main thread. Fails only when
  // the application has ended.
  Result<void> emit(std::string_view event, const Json& payload) const;
  // An in-process listener, for as long as the application lives.
  void listen(std::string event, std::function<void(const std::string& payload_json)> handler) const;

  // Runs `task` on the framework's worker pool; a task may block its worker for seconds.
  // Fails when the pool has no worker and cannot start one; the task is then dropped.
  Result<void> spawn(std::function<void()> task) const;
  // Runs `task` on the main thread, later. Any thread.
  void dispatch(std::function<void()> task) const;

  KeyStateReader& key_state() const;
  const Config& config() const;

  // Runs the event loop on the calling thread until the last window closes. An error when
  // a window closed because its web view was lost for good (the first such error).
  Result<void> run() const;

 private:
  friend class WeakApp;
  friend struct detail::CoreAccess;

  void* find_state(std::type_index type) const;
  static std::string missing_state_description(const char* type_name);
  std::vector<Facility*> facilities() const;

  std::shared_ptr<detail::AppCore> core_;
};

// A handle to the application that does not keep it alive. Callbacks the application itself
// holds and threads that must not outlive it keep this, so the application ends when its
// owner lets go of it instead of living on through its own callbacks.
class WeakApp {
 public:
  WeakApp() = default;
  explicit WeakApp(const App& app) : core_(app.core_) {}
  // The application, or none once it has ended.
  std::optional<App> lock() const {
    auto core = core_.lock();
    if (!core) return std::nullopt;
    return App(std::move(core));
  }

 private:
  std::weak_ptr<detail::AppCore> core_;
};

struct CommandCall {
  App app;
  Invoke invoke;
  Responder responder;
};

// The application's command handler: true when it took the call (and so answers it).
using CommandHandler = std::function<bool(CommandCall&)>;

// Where a page command runs: on the main thread as its call arrives, or on a worker of the
// pool, for a command that may block for seconds (the call moves into the task; a pool
// that cannot start a worker rejects the call with its error).
enum class RunsOn { main_thread, worker };

// One page command. The application, each facility and the core keep theirs in one table,
// from which come the routing (exact name: same length, same bytes) and the permissions:
// "allow-<command>" and "deny-<command>", spelt with '-' for '_' ("capture_key" ->
// "allow-capture-key"), under the facility's "<name>:" or the core's "core:event:".
struct PageCommand {
  std::string_view name;
  void (*run)(CommandCall& call);
  RunsOn runs_on = RunsOn::main_thread;
};
using CommandTable = std::span<const PageCommand>;

// Runs the command of `commands` named exactly `name`; true when there is one (it then
// answers the call, now or from its worker).
bool run_command(CommandTable commands, std::string_view name, CommandCall& call);
// The application's dispatcher over its table: the call's own command name, exactly.
inline bool dispatch(CommandTable commands, CommandCall& call) {
  return run_command(commands, call.invoke.command, call);
}

// The window whose web view made the call (a window's one web view goes by its label);
// fails with the channel's own text when there is no such window (any more).
Result<Window> calling_window(const CommandCall& call);

// A facility: initialised in registration order when the application is built. Its page
// commands are named "<name>:<command>" and pass the access check like any other.
class Facility {
 public:
  virtual ~Facility() = default;
  virtual std::string_view name() const = 0;
  virtual Result<void> initialize(App& app) = 0;
  // The page commands it takes, named without the "<name>:" in front; the page calls
  // "<name>:<command>". A command finds its facility with `call.app.facility<F>()`.
  virtual CommandTable commands() const { return {}; }
  // Script the facility adds to every top-level document of every web view.
  virtual std::string_view page_script() const { return {}; }

  // Set by the builder for a facility that ends the start (a second start, handed over).
  bool ended_start() const { return ended_start_; }

 protected:
  void end_start() { ended_start_ = true; }

 private:
  bool ended_start_ = false;
};

// What building gives: the application, or the news that this start was handed over to a
// running instance and should end with exit code 0, or the error that failed the start.
struct Built {
  std::optional<App> app;  // set when this start is the running instance
  bool handed_over = false;
};

class Builder {
 public:
  // Uses the platform linked into this binary.
  Builder();
  explicit Builder(std::shared_ptr<platform::Platform> platform);
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  Builder& facility(std::unique_ptr<Facility> facility);

  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    return manage_erased(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value)));
  }

  // The application's commands: routed by exact name, and their permissions made from the
  // table. The table is kept, not copied: it lives as long as the program.
  Builder& commands(CommandTable table);
  // A handler of its own instead (tests), with permissions from configuration files.
  Builder& command_handler(CommandHandler handler);
  Builder& setup(std::function<Result<void>(App&)> hook);

  // Reads the configuration, resolves the access rules, initialises the facilities in
  // order, then runs the setup hook once. Never prints and never exits.
  Result<Built> build(const EmbeddedConfig& config);

 private:
  Builder& manage_erased(std::type_index type, std::shared_ptr<void> value);
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace fw
