#pragma once
// What the web view's signal handlers share: the window's parts (window.cpp), its navigation
// policy (navigation_policy.cpp) and its permission requests (permission_requests.cpp). It
// lives as long as the GtkWindow (object data) and is shared with the Window, so a handler
// never reaches a destroyed Window.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "framework/platform.hpp"
#include "permission_prompt.hpp"
#include "web_context.hpp"

namespace fw::gtk {

struct WebViewState {
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool destroyed = false;
  std::shared_ptr<platform::WebViewHost> host;
  std::function<bool(const NavigationRequest&)> navigation_rule;
  std::function<PermissionAnswer(const PermissionRequest&)> permission_rule;
  std::string local_scheme;  // the page set's, judged at the response like http
  WebContext* context = nullptr;  // the engine's, outlives every window
  std::unique_ptr<PermissionPrompts> prompts;
  std::string receive_body;  // the core's function every message is handed to
  std::string receive_argument;
};

// The GtkWindow's object data that keeps its state alive: a std::shared_ptr<WebViewState>.
inline constexpr const char* kept_web_view_state = "fw-window-state";

std::string current_uri(WebKitWebView* view);

// Connects each signal of `instance` to its handler, with the state as the handler's data.
struct SignalHandler {
  const char* signal;
  GCallback handler;
};
void connect_handlers(gpointer instance, WebViewState* state, std::initializer_list<SignalHandler> handlers);

// The navigation rule on the web view's loads.
void connect_navigation_policy(WebKitWebView* view, WebViewState* state);
// The web view's permission requests and queries, answered by the rule and the prompts.
void connect_permission_requests(WebKitWebView* view, WebViewState* state);

}  // namespace fw::gtk
