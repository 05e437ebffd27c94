#pragma once
// The main window kind of this platform: a GtkWindow whose whole content is a web view.
#include <gtk/gtk.h>

#include <memory>

#include "framework/platform.hpp"
#include "web_context.hpp"

namespace fw::gtk {

Result<std::unique_ptr<platform::NativeWindow>> create_web_window(
    GtkApplication* application, WebContext& context, const WindowSettings& settings,
    const platform::PageSetup& page, std::shared_ptr<platform::WebViewHost> host);

}  // namespace fw::gtk
