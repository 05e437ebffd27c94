// The entry point of the engine library (see web_engine.hpp).
#include "web_engine.hpp"

#include "web_context.hpp"
#include "window.hpp"

namespace fw::gtk {
namespace {

WebEngineSetup engine_setup;

class WebKitEngine final : public WebEngine {
 public:
  explicit WebKitEngine(std::unique_ptr<WebContext> context) : context_(std::move(context)) {}

  Result<std::unique_ptr<platform::NativeWindow>> create_window(GtkApplication* application,
                                                                const WindowSettings& settings,
                                                                const platform::PageSetup& page,
                                                                std::shared_ptr<platform::WebViewHost> host) override {
    return create_web_window(application, *context_, settings, page, std::move(host));
  }

 private:
  std::unique_ptr<WebContext> context_;
};

}  // namespace

const WebEngineSetup& web_engine_setup() { return engine_setup; }

}  // namespace fw::gtk

extern "C" __attribute__((visibility("default"))) fw::gtk::WebEngine* fw_gtk_make_web_engine(
    const fw::gtk::WebEngineSetup* setup, std::string* error) {
  if (!setup->take_pending_startup_id) {
    *error = "the web engine was given no way to take a second start's startup id";
    return nullptr;
  }
  fw::gtk::engine_setup = *setup;
  fw::Result<std::unique_ptr<fw::gtk::WebContext>> context = fw::gtk::WebContext::create(setup->identifier);
  if (!context) {
    *error = context.error().description;
    return nullptr;
  }
  return new fw::gtk::WebKitEngine(std::move(*context));
}
