#pragma once
// The shell's only window: the service's web application, framed.
#include <cstdint>
#include <string_view>

#include "framework/app.hpp"
#include "framework/window.hpp"
#include "push_to_talk/push_to_talk.hpp"

namespace quenlix {

inline constexpr std::string_view main_window_label = "main";

// Marks the document as shown inside the desktop shell once it has been parsed.
inline constexpr std::string_view marker_script =
    "document.addEventListener('DOMContentLoaded',()=>document.documentElement.classList.add('qx-desktop'));";

// Whether a browser key (reload, zoom, the web view's own accelerators) of the main window
// may act: not while a capture runs (F5 pressed to bind it must not reload the page), and
// never for the bound push-to-talk key, the user's talk key. The page gets the key anyway.
bool browser_key_allowed(const PushToTalk& binding, std::uint8_t virtual_key);

fw::WindowSettings main_window_settings(PushToTalk binding);

// Creates the main window on the service origin, its browser keys following the managed
// push-to-talk binding. Main thread only.
fw::Result<fw::Window> build_main_window(const fw::App& app);

// Restores the main window, then gives it the focus; failures are ignored.
void focus_main_window(const fw::App& app);

}  // namespace quenlix
