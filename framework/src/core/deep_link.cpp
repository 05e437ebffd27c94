// Deep links: a start whose only argument is a link of a configured scheme, or a command
// line handed over by a second start.
#include <algorithm>

#include "app_core.hpp"
#include "framework/facilities.hpp"

namespace fw {

namespace {

constexpr std::string_view new_url_event = "deep-link://new-url";

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

Json url_texts(const std::vector<url::Url>& urls) {
  Json list = Json::array();
  for (const auto& u : urls) list.push_back(u.href());
  return list;
}

}  // namespace

Result<void> DeepLink::initialize(App& app) {
  app_ = WeakApp(app);
  const Json& settings = app.config().facilities;
  const Json* schemes = nullptr;
  if (settings.contains("deep-link") && settings["deep-link"].is_object() &&
      settings["deep-link"].contains("desktop") && settings["deep-link"]["desktop"].is_object() &&
      settings["deep-link"]["desktop"].contains("schemes")) {
    schemes = &settings["deep-link"]["desktop"]["schemes"];
  }
  if (schemes != nullptr) {
    if (!schemes->is_array()) return Error{"app.json: deep-link desktop \"schemes\" must be a list of texts"};
    for (const Json& scheme : *schemes) {
      if (!scheme.is_string()) return Error{"app.json: deep-link desktop \"schemes\" must be a list of texts"};
      schemes_.push_back(ascii_lower(scheme.get<std::string>()));
    }
  }
  accept(detail::CoreAccess::of(app)->platform->argv(), /*notify=*/false);
  return {};
}

bool DeepLink::accept(const std::vector<std::string>& argv, bool notify) {
  if (argv.size() != 2) return false;
  auto parsed = url::parse(argv[1]);
  if (!parsed) return false;
  if (!takes_scheme(parsed->scheme())) return false;

  current_ = std::vector<url::Url>{*parsed};
  if (!notify) return true;
  const std::vector<url::Url> urls = *current_;
  // Copied: a listener may register another while it runs.
  const std::vector<Listener> listeners = listeners_;
  for (const auto& listener : listeners) listener(urls);
  if (auto running = app_.lock()) (void)running->emit(new_url_event, url_texts(urls));
  return true;
}

std::optional<std::vector<url::Url>> DeepLink::current() const { return current_; }

void DeepLink::on_open_url(Listener listener) { listeners_.push_back(std::move(listener)); }

bool DeepLink::handle_cli_arguments(const std::vector<std::string>& argv) {
  return accept(argv, /*notify=*/true);
}

void DeepLink::get_current(CommandCall& call) {
  const DeepLink& self = *call.app.facility<DeepLink>();
  if (!self.current_) return call.responder.resolve(nullptr);
  call.responder.resolve(url_texts(*self.current_));
}

void DeepLink::is_registered(CommandCall& call) {
  auto scheme = required_text_arg(call.invoke, "protocol");
  if (!scheme) return call.responder.reject(scheme.error().description);
  call.responder.resolve(call.app.facility<DeepLink>()->takes_scheme(*scheme));
}

bool DeepLink::takes_scheme(std::string_view scheme) const {
  return std::find(schemes_.begin(), schemes_.end(), ascii_lower(std::string(scheme))) != schemes_.end();
}

void DeepLink::registered_by_installer(CommandCall& call) {
  // Schemes are registered with the system when the application is installed.
  call.responder.reject("schemes are registered by the installer, not at run time");
}

CommandTable DeepLink::commands() const {
  static constexpr PageCommand table[] = {
      {"get-current", get_current},
      {"register", registered_by_installer},
      {"unregister", registered_by_installer},
      {"is-registered", is_registered},
  };
  return table;
}

std::unique_ptr<DeepLink> deep_link() { return std::make_unique<DeepLink>(); }

}  // namespace fw
