// The application handle: managed state, facilities, windows, workers and the event loop.
#include <cxxabi.h>

#include <cstdlib>

#include "app_core.hpp"
#include "page_contract.hpp"
#include "web_view_host.hpp"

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
  if (!window) {
    return Error{"the calling webview is not the content of a window of its own"};
  }
  return *window;
}

}  // namespace fw
