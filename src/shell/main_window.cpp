#include "shell/main_window.hpp"

#include <string>
#include <utility>

#include "push_to_talk/key_capture.hpp"
#include "shell/service.hpp"
#include "shell/web_rules.hpp"

namespace quenlix {

bool browser_key_allowed(const PushToTalk& binding, std::uint8_t virtual_key) {
  return !key_capture_running() && !binding.binds(virtual_key);
}

fw::WindowSettings main_window_settings(PushToTalk binding) {
  fw::WindowSettings settings;
  settings.label = std::string(main_window_label);
  settings.url = std::string(service_origin());
  settings.title = "Quenlix";
  settings.inner_size = {1100, 760};
  settings.min_inner_size = fw::LogicalSize{380, 560};
  settings.initialization_script = std::string(marker_script);
  // No GPU compositing; media may play before the user has interacted with the page.
  settings.engine.gpu_compositing = false;
  settings.engine.autoplay_without_gesture = true;
  settings.color_scheme = fw::ColorScheme::dark;
  settings.navigation_rule = allow_navigation;
  settings.permission_rule = answer_permission_request;
  settings.browser_keys_rule = [binding = std::move(binding)](std::uint8_t virtual_key) {
    return browser_key_allowed(binding, virtual_key);
  };
  return settings;
}

fw::Result<fw::Window> build_main_window(const fw::App& app) {
  auto binding = app.state<PushToTalk>();
  if (!binding) return binding.error();
  return app.create_window(main_window_settings(**binding));
}

void focus_main_window(const fw::App& app) {
  const auto window = app.window(main_window_label);
  if (!window) return;
  (void)window->unminimize();
  (void)window->set_focus();
}

}  // namespace quenlix
