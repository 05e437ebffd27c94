// The application handle and its inner object: windows, events, routing of calls.
#include <cxxabi.h>

#include <cstdlib>
#include <exception>

#include "app_core.hpp"
#include "arguments.hpp"
#include "bridge_message.hpp"
#include "event_commands.hpp"
#include "json_read.hpp"
#include "page_contract.hpp"

namespace fw {

using detail::AppCore;
using detail::WindowEntry;

App::App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

void* App::find_state(std::type_index type) const {
  auto it = core_->states.find(type);
  return it == core_->states.end() ? nullptr : it->second.get();
}

std::string App::missing_state_description(const char* type_name) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type_name, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type_name;
  std::free(demangled);  // NOLINT: __cxa_demangle allocates with malloc
  return "no state of type " + name + " is under management (Builder::manage was not called for it)";
}

std::vector<Facility*> App::facilities() const {
  std::vector<Facility*> list;
  for (const auto& f : core_->facilities) list.push_back(f.get());
  return list;
}

Result<Window> App::create_window(WindowSettings settings) const {
  AppCore& core = *core_;
  if (!core.platform->on_main_thread()) return Error{"windows are created on the main thread"};
  if (core.find_window(settings.label)) {
    return Error{"a window labelled " + settings.label + " already exists"};
  }
  auto entry = std::make_shared<WindowEntry>();
  entry->label = settings.label;
  entry->host = std::make_shared<detail::WebViewHostImpl>(core_, settings.label);
  // A new window is never larger than the screen's work area.
  FittedSize fitted = fit_work_area(settings.inner_size, settings.min_inner_size, core.platform->monitors());
  settings.inner_size = fitted.inner_size;
  settings.min_inner_size = fitted.min_inner_size;
  platform::PageSetup page = core.page;
  detail::add_initialization_script(page, settings.initialization_script);
  auto native = core.platform->create_window(settings, page, entry->host);
  if (!native) return native.error();
  entry->native = std::move(*native);
  core.add_window(entry);
  return Window(core_, entry);
}

std::optional<Window> App::window(std::string_view label) const {
  auto entry = core_->find_window(label);
  if (!entry) return std::nullopt;
  return Window(core_, std::move(entry));
}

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

Result<void> App::spawn(std::function<void()> task) const { return core_->workers.spawn(std::move(task)); }

void App::dispatch(std::function<void()> task) const { core_->dispatch(std::move(task)); }

KeyStateReader& App::key_state() const { return core_->platform->key_state(); }

const Config& App::config() const { return core_->config; }

Result<void> App::run() const {
  core_->platform->run();
  core_->ended = true;
  core_->release_callbacks();
  if (core_->failure) return *core_->failure;
  return {};
}

Result<Window> calling_window(const CommandCall& call) {
  auto window = call.app.window(call.invoke.window_label);
  if (!window || call.invoke.webview_label != call.invoke.window_label) {
    return Error{"the calling webview is not the content of a window of its own"};
  }
  return *window;
}

namespace detail {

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

WebViewHostImpl::WebViewHostImpl(std::weak_ptr<AppCore> core, std::string label)
    : core_(std::move(core)), label_(std::move(label)) {}

// Called from the platform's message handler.
void WebViewHostImpl::on_message(std::string_view text, std::unique_ptr<platform::MessageReply> reply) {
  run_contained([&] { handle_message(text, std::move(reply)); });
}

void WebViewHostImpl::handle_message(std::string_view text, std::unique_ptr<platform::MessageReply> reply) {
  auto core = core_.lock();
  if (!core) return;
  auto entry = core->find_window(label_);
  if (!entry || entry->host.get() != this || !entry->native) return;

  PageMessage message = read_page_message(text, core->bridge_key);
  auto* page_call = std::get_if<PageCall>(&message);
  auto* malformed = std::get_if<MalformedCall>(&message);
  if (page_call == nullptr && malformed == nullptr) return;  // not a call of ours
  const std::uint64_t id = page_call != nullptr ? page_call->id : malformed->id;
  std::weak_ptr<AppCore> weak_core = core;
  std::weak_ptr<WindowEntry> weak_entry = entry;
  // The answer goes back on the post's own reply where the engine gives one. The sink runs
  // once and hands the reply on; one not used (a document gone) is dropped right there.
  std::shared_ptr<platform::MessageReply> held = std::move(reply);
  Responder responder([weak_core, weak_entry, id, document = document_, held](bool ok, const Json& value) mutable {
    std::shared_ptr<platform::MessageReply> way_back = std::move(held);
    auto app = weak_core.lock();
    if (!app) return;
    // Only the document that made the call gets its answer: the next one counts its calls
    // from 1 again, and would take it for one of its own.
    std::string answer = answer_message(id, ok, value);
    auto deliver = [weak_entry, document, way_back = std::move(way_back), text = std::move(answer)] {
      auto window = weak_entry.lock();
      if (!window || !window->native || window->host->document() != document) return;
      if (way_back) {
        way_back->send(text);
      } else {
        window->native->deliver(text);
      }
    };
    if (app->platform->on_main_thread()) {
      deliver();
    } else {
      app->dispatch(std::move(deliver));
    }
  });

  // Checked before anything else of the call is looked at: a command the page may not
  // call gets the refusal however the rest of the call looks.
  std::string url = entry->native->current_url();
  const std::string& command = page_call != nullptr ? page_call->command : malformed->command;
  const bool named = page_call != nullptr || !command.empty();
  if (named && !verdicts_.admits(core->access, command, entry->label, url, core->page.local_origin)) {
    return responder.reject(refusal_text(command));
  }
  if (malformed != nullptr) return responder.reject(malformed->reason);

  CommandCall call{App(core),
                   Invoke{std::move(page_call->command), std::move(page_call->args), entry->label, entry->label,
                          std::move(url)},
                   std::move(responder)};
  try {
    core->route(call);
  } catch (const std::exception& e) {
    // What a command throws reaches the page as its failure.
    call.responder.reject(std::string("command failed: ") + e.what());
  } catch (...) {
    call.responder.reject("command failed");
  }
}

void WebViewHostImpl::on_document_started() {
  ++document_;
  page_listeners_.clear();
  verdicts_.forget();
}

void WebViewHostImpl::on_closed() {
  if (auto core = core_.lock()) core->drop_window(label_);
}

void WebViewHostImpl::on_failed(const Error& error) {
  auto core = core_.lock();
  if (core && !core->failure) core->failure = error;
}

std::uint64_t WebViewHostImpl::add_page_listener(const std::string& event) {
  const std::uint64_t id = next_page_listener_++;
  page_listeners_[event].push_back(id);
  return id;
}

void WebViewHostImpl::remove_page_listener(const std::string& event, std::uint64_t id) {
  auto it = page_listeners_.find(event);
  if (it == page_listeners_.end()) return;
  std::erase(it->second, id);
  if (it->second.empty()) page_listeners_.erase(it);
}

std::vector<std::uint64_t> WebViewHostImpl::page_listeners(const std::string& event) const {
  auto it = page_listeners_.find(event);
  return it == page_listeners_.end() ? std::vector<std::uint64_t>{} : it->second;
}

}  // namespace detail
}  // namespace fw
