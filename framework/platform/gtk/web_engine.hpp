#pragma once
// The web engine of the Linux platform is a library of its own (libfw_web_gtk.so), loaded by
// the running instance when it makes its first window. A second start hands its command
// line over and ends without loading WebKit at all: loading it alone costs more time and
// memory than the whole hand-over.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/platform.hpp"
#include "window_keys.hpp"

namespace fw::gtk {

// Makes the windows with their web views; they share one web context.
class WebEngine {
 public:
  virtual ~WebEngine() = default;
  virtual Result<std::unique_ptr<platform::NativeWindow>> create_window(
      GtkApplication* application, const WindowSettings& settings, const platform::PageSetup& page,
      std::shared_ptr<platform::WebViewHost> host) = 0;
};

// What the platform gives the engine.
struct WebEngineSetup {
  std::string identifier;  // names the web data and cache folders
  // The startup id the latest second start brought, once (main thread); always set.
  std::function<std::optional<std::string>()> take_pending_startup_id;
  // Where the window's own key and button events go (the platform's key state).
  WindowKeys* window_keys = nullptr;
};

// The library's one entry point: an engine, or null with `error` set.
extern "C" using MakeWebEngine = WebEngine* (*)(const WebEngineSetup* setup, std::string* error);
inline constexpr const char* web_engine_library = "libfw_web_gtk.so";
inline constexpr const char* make_web_engine_symbol = "fw_gtk_make_web_engine";

// Inside the engine: what the platform gave it.
const WebEngineSetup& web_engine_setup();

}  // namespace fw::gtk
