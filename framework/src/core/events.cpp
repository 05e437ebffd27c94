// Events: sent from any thread, delivered on the main thread to the page listeners of
// every web view, then to the in-process listeners.
#include "app_core.hpp"
#include "bridge_message.hpp"
#include "json_read.hpp"
#include "web_view_host.hpp"

namespace fw {

using detail::AppCore;

Result<void> App::emit(std::string_view event, const Json& payload) const {
  if (core_->ended.load()) return Error{"the application has ended"};
  std::string name(event);
  std::string payload_json = detail::to_json_text(payload);
  if (core_->platform->on_main_thread()) {
    core_->deliver_event(name, payload_json);
    return {};
  }
  std::weak_ptr<AppCore> weak = core_;
  core_->dispatch([weak, name = std::move(name), payload_json = std::move(payload_json)] {
    if (auto core = weak.lock()) core->deliver_event(name, payload_json);
  });
  return {};
}

void App::listen(std::string event, std::function<void(const std::string&)> handler) const {
  core_->add_listener(std::move(event), std::move(handler));
}

namespace detail {

void AppCore::add_listener(std::string event, std::function<void(const std::string&)> listener) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.push_back(InProcessListener{
      std::move(event), std::make_shared<std::function<void(const std::string&)>>(std::move(listener))});
}

void AppCore::deliver_event(const std::string& event, const std::string& payload_json) {
  for (const auto& entry : windows()) {
    if (!entry->native) continue;
    auto ids = entry->host->page_listeners(event);
    if (ids.empty()) continue;
    entry->native->deliver(event_message(event, ids, payload_json));
  }
  // Copied first: a listener may add listeners while it runs.
  std::vector<std::shared_ptr<std::function<void(const std::string&)>>> called;
  {
    std::lock_guard lock(listeners_mutex_);
    for (const auto& listener : listeners_) {
      if (listener.event == event) called.push_back(listener.handler);
    }
  }
  for (const auto& listener : called) (*listener)(payload_json);
}

}  // namespace detail
}  // namespace fw
