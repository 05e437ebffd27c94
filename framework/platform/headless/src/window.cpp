// What the framework holds of a headless window: its calls reach the simulated page.
#include "state.hpp"

namespace fw::headless {

std::optional<bool> Window::is_focused() { return page_->is_focused(); }
Result<void> Window::unminimize() { return page_->unminimize(); }
Result<void> Window::set_focus() { return page_->set_focus(); }
std::string Window::current_url() { return page_->url(); }
void Window::deliver(std::string_view text) { page_->deliver(text); }

}  // namespace fw::headless
