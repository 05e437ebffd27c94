#pragma once
// The WebView2 web view inside a window. WebView2's own types stay in webview.cpp.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/platform.hpp"

namespace fw::win32 {

// The engine switches the environment is created with: the features the framework always
// turns off (Edge's out-of-process UI for the web view and PDFs, SmartScreen), then the
// application's intent. They replace the engine's default switches.
std::wstring browser_arguments(const EngineIntent& intent);

struct WebViewSetup {
  std::wstring user_data_folder;
  std::wstring browser_arguments;
  ColorScheme color_scheme = ColorScheme::system;
  // The core's document-start scripts (in this order) and the page set on its local origin.
  platform::PageSetup page;
  std::string start_url;  // absolute
  std::function<bool(const NavigationRequest&)> navigation_rule;
  std::function<PermissionAnswer(const PermissionRequest&)> permission_rule;
  // Whether the web view's own browser accelerator key, by its virtual-key code, may act.
  std::function<bool(std::uint8_t virtual_key)> browser_keys_rule;
  std::shared_ptr<platform::WebViewHost> host;
  // Runs a task on the main thread after the current handler has returned. Work that an
  // engine event starts (a page call and what it does, a new document, a lost web view)
  // goes through it: WebView2 does not support being re-entered from its own handlers,
  // and a page call may show modal UI (opening a URL).
  std::function<void(std::function<void()>)> post;
  // The web view can show nothing any more (its browser process ended).
  std::function<void(Error)> lost;
  // Creating the environment failed because no usable runtime is installed (none, too
  // old or broken); the creation then fails as well.
  std::function<void()> no_usable_runtime;
  // How long the window waits for the web view before the start fails: the runtime's
  // callbacks are not certain to come.
  std::chrono::milliseconds ready_within{60'000};
};

// Whether a WebView2 runtime is installed: false when it is missing, an error when the
// loader beside the executable cannot be used.
Result<bool> webview_runtime_installed();

class WebView {
 public:
  explicit WebView(WebViewSetup setup);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Starts creating the web view in `parent`; `done` runs on the main thread once the web
  // view is ready (and navigating to the start address) or has failed.
  void create(HWND parent, std::function<void(Result<void>)> done);
  void resize(const RECT& bounds);
  // The parent window moved: popups of the page (menus, pickers) follow.
  void parent_moved();
  // The parent window got the keyboard focus: the page takes it.
  void take_focus();
  std::string current_url();
  // Posts a text to the top-level document as a web message string.
  void deliver(std::string_view text);
  void close();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace fw::win32
