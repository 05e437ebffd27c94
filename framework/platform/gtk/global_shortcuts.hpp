#pragma once
// The talk key as a global shortcut of the desktop (org.freedesktop.portal.GlobalShortcuts):
// the desktop reports it pressed and released whatever window has the focus, also where X
// key state cannot (a Wayland session). A session bus without the portal, a portal that
// refuses or goes away leaves nothing held; the other key sources work on.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/key_state.hpp"

namespace fw::gtk {

// The id of our one shortcut in a portal session.
inline constexpr std::string_view talk_shortcut_id = "push-to-talk";

// What the portal's signals make of the bound key. Written on the main thread, read from any.
class ShortcutHold {
 public:
  // A new binding: nothing is held, and only `session` (once it is open) counts.
  void start(std::optional<std::uint8_t> virtual_key);
  void session_opened(std::string session);
  // Activated (active) or Deactivated for a shortcut of a session.
  void shortcut_changed(std::string_view session, std::string_view shortcut_id, bool active);
  // The session closed or the portal went away: nothing held, no session.
  void end();

  const std::string& session() const { return session_; }
  std::optional<std::uint8_t> held() const;

 private:
  std::optional<std::uint8_t> key_;
  std::string session_;
  std::atomic<int> held_{-1};  // the held virtual-key code, or -1
};

// Whether this is a Wayland session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE "wayland"),
// whichever backend GDK draws the window with. Only there is the talk key bound through the
// portal: X key state hears every key in an X11 session, where a portal would add the
// desktop's confirmation and may take the key from the focused application.
bool wayland_session(const char* wayland_display, const char* session_type);

class GlobalShortcuts {
 public:
  // Binds through the portal in a Wayland session only (wayland_session of the environment).
  GlobalShortcuts();
  ~GlobalShortcuts();
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  // From any thread: the work is done on the main loop, never waiting there. A new key
  // replaces the session; none (or a key without a trigger) closes it.
  void bind(std::optional<std::uint8_t> virtual_key);
  // From any thread: marks the key the desktop holds down now.
  void add_held(KeyboardState& out) const;

 private:
  struct Client;
  std::shared_ptr<Client> client_;
  const bool in_wayland_session_;
};

}  // namespace fw::gtk
