// Window handles: every call reaches the native window on the main thread.
#include "app_core.hpp"

namespace fw {

namespace {
constexpr std::string_view gone = "the window is gone";
constexpr std::string_view no_answer = "the event loop did not answer";
}  // namespace

Window::Window(std::shared_ptr<detail::AppCore> core, std::shared_ptr<detail::WindowEntry> entry)
    : core_(std::move(core)), entry_(std::move(entry)) {}

const std::string& Window::label() const { return entry_->label; }

std::optional<bool> Window::is_focused() const {
  return core_->call_on_main<std::optional<bool>>(
      [entry = entry_]() -> std::optional<bool> {
        if (!entry->native) return std::nullopt;
        return entry->native->is_focused();
      },
      std::nullopt);
}

Result<void> Window::unminimize() const {
  return core_->call_on_main<Result<void>>(
      [entry = entry_]() -> Result<void> {
        if (!entry->native) return Error{std::string(gone)};
        return entry->native->unminimize();
      },
      Error{std::string(no_answer)});
}

Result<void> Window::set_focus() const {
  return core_->call_on_main<Result<void>>(
      [entry = entry_]() -> Result<void> {
        if (!entry->native) return Error{std::string(gone)};
        return entry->native->set_focus();
      },
      Error{std::string(no_answer)});
}

}  // namespace fw
