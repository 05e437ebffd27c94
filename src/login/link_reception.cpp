#include "login/link_reception.hpp"

#include "framework/facilities.hpp"
#include "login/login_code.hpp"
#include "page_commands/events.hpp"
#include "shell/main_window.hpp"

namespace quenlix {

void handle_login_link(const fw::App& app, const fw::url::Url& url) {
  // A link of the application's own scheme (app.json's deep-link schemes), whose host is
  // kept as written, so the test is case-sensitive.
  const auto* links = app.facility<fw::DeepLink>();
  if (links == nullptr || !links->takes_scheme(url.scheme())) return;
  const auto host = url.host();
  if (!host || *host != "auth") return;
  const auto query = url.query();
  if (!query) return;
  for (const auto& [name, value] : fw::url::parse_form_urlencoded(*query)) {
    if (name != "code" || !is_login_token(value)) continue;
    auto store = app.state<LoginCode>();
    if (!store) return;
    (*store)->replace(value);
    (void)app.emit(login_code_event, nullptr);
    focus_main_window(app);
    return;
  }
}

void start_link_reception(const fw::App& app) {
  auto* links = app.facility<fw::DeepLink>();
  if (links == nullptr) return;
  // The facility belongs to the application: a strong handle here would keep it alive forever.
  links->on_open_url([weak = fw::WeakApp(app)](const std::vector<fw::url::Url>& urls) {
    const auto live = weak.lock();
    if (!live) return;
    for (const auto& url : urls) handle_login_link(*live, url);
  });
  const auto current = links->current();
  if (!current) return;
  for (const auto& url : *current) handle_login_link(app, url);
}

void on_second_instance(fw::App& app, std::vector<std::string> argv, std::string cwd) {
  (void)cwd;  // a login link carries all the shell needs
  if (auto* links = app.facility<fw::DeepLink>()) (void)links->handle_cli_arguments(argv);
  // Every second start brings the window forward, a login link or not (an accepted link has
  // brought it forward already; asking twice is harmless).
  focus_main_window(app);
}

}  // namespace quenlix
