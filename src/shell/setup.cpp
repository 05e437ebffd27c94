#include "shell/setup.hpp"

#include "framework/url.hpp"
#include "login/link_reception.hpp"
#include "push_to_talk/push_to_talk.hpp"
#include "shell/main_window.hpp"
#include "shell/service.hpp"

namespace quenlix {

fw::Result<void> setup(fw::App& app) {
  // A link on this start's command line is stored before any page exists.
  start_link_reception(app);
  // Only a check: a build whose service origin is no URL stops here, with the parser's
  // reason, before a window would load it (the window and the page capability take the text).
  if (auto origin = fw::url::parse(service_origin()); !origin) return origin.error();
  if (auto window = build_main_window(app); !window) return window.error();
  auto binding = app.state<PushToTalk>();
  if (!binding) return binding.error();
  return start_ptt_watcher(app, **binding);
}

}  // namespace quenlix
