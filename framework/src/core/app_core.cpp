// The application's inner object: its windows by label, work for the main thread, the
// routing of an admitted call, and letting go of the callbacks when the run ends.
#include "app_core.hpp"

#include "event_commands.hpp"

namespace fw::detail {

std::shared_ptr<WindowEntry> AppCore::find_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  for (const auto& entry : windows_) {
    if (entry->label == label) return entry;
  }
  return nullptr;
}

void AppCore::dispatch(std::function<void()> task) {
  platform->dispatch([task = std::move(task)] { run_contained(task); });
}

void AppCore::add_window(std::shared_ptr<WindowEntry> entry) {
  std::lock_guard lock(windows_mutex_);
  windows_.push_back(std::move(entry));
}

void AppCore::drop_window(std::string_view label) {
  std::shared_ptr<WindowEntry> dropped;
  {
    std::lock_guard lock(windows_mutex_);
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
      if ((*it)->label == label) {
        dropped = *it;
        windows_.erase(it);
        break;
      }
    }
  }
  // Handles still held elsewhere now see a window that is gone.
  if (dropped) dropped->native.reset();
}

std::vector<std::shared_ptr<WindowEntry>> AppCore::windows() const {
  std::lock_guard lock(windows_mutex_);
  return windows_;
}

void AppCore::release_callbacks() {
  for (const auto& entry : windows()) drop_window(entry->label);
  handler = nullptr;
  {
    std::lock_guard lock(listeners_mutex_);
    listeners_.clear();
  }
  facilities.clear();
}

void AppCore::route(CommandCall& call) {
  const std::string& name = call.invoke.command;
  constexpr std::string_view events = "event:";
  if (name.starts_with(events)) {
    run_command(event_commands(), std::string_view(name).substr(events.size()), call);
  } else {
    bool for_facility = false;
    for (const auto& facility : facilities) {
      const std::string prefix = std::string(facility->name()) + ":";
      if (name.starts_with(prefix)) {
        for_facility = true;
        run_command(facility->commands(), std::string_view(name).substr(prefix.size()), call);
        break;
      }
    }
    if (!for_facility && handler) handler(call);
  }
  // A call nobody took still gets its one answer.
  if (!call.responder.answered()) call.responder.reject("command " + name + " not found");
}

}  // namespace fw::detail
