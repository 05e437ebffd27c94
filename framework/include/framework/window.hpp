#pragma once
// Windows with a web view: the settings a window is created with, the typed requests its
// web view hands to the application's rules, and the handle by which a window is found again.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace fw {

struct LogicalSize {
  int width = 0;
  int height = 0;
  bool operator==(const LogicalSize&) const = default;
};

enum class ColorScheme { system, light, dark };

enum class PermissionKind { microphone, camera, notifications, geolocation, other };

// A permission asked for by a document of a web view. `requesting_url` is the asking
// document's address where the engine says which document asked, empty otherwise;
// `top_level_url` is the top-level document's current address.
struct PermissionRequest {
  PermissionKind kind = PermissionKind::other;
  std::string requesting_url;
  std::string top_level_url;
};

enum class PermissionAnswer { allow, deny, default_handling };

// A top-level navigation the web view is about to make.
struct NavigationRequest {
  std::string url;
};

// What the application wants of the web engine. Each platform carries it out in its own
// engine's terms (switches where the engine takes them, settings where it does not).
struct EngineIntent {
  bool gpu_compositing = true;            // false: the page is composited and rastered without the GPU
  bool autoplay_without_gesture = false;  // media may play before the user has interacted
};

struct WindowSettings {
  std::string label;
  std::string url;  // content: a remote URL, or a path of the embedded page set ("/index.html")
  std::string title;  // fixed: it does not follow the document's title
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  std::string initialization_script;  // top-level documents only, before the page's scripts
  EngineIntent engine;
  ColorScheme color_scheme = ColorScheme::system;
  std::function<bool(const NavigationRequest&)> navigation_rule;  // false cancels
  std::function<PermissionAnswer(const PermissionRequest&)> permission_rule;
  // Asked on the main thread, with the key's Windows virtual-key code (0 for the wheel),
  // before the web view acts on a browser key: the reload and zoom keys the page left alone
  // (browser_keys.hpp), and on WebView2 its own browser accelerator keys. False: the key
  // does no browser action (the page still gets it). Unset: the keys always act.
  std::function<bool(std::uint8_t virtual_key)> browser_keys_rule;
};

namespace detail {
class AppCore;
struct WindowEntry;
}  // namespace detail

// A handle to a window; cheap to copy, usable from any thread. Queries from a thread other
// than the main thread are answered on the main thread while the caller waits.
class Window {
 public:
  const std::string& label() const;
  // Whether the window has the keyboard focus; none when the window is gone or the query failed.
  std::optional<bool> is_focused() const;
  // Leave the minimised state.
  Result<void> unminimize() const;
  // Bring the window forward with the keyboard focus.
  Result<void> set_focus() const;

  Window(std::shared_ptr<detail::AppCore> core, std::shared_ptr<detail::WindowEntry> entry);

 private:
  std::shared_ptr<detail::AppCore> core_;
  std::shared_ptr<detail::WindowEntry> entry_;
};

}  // namespace fw
