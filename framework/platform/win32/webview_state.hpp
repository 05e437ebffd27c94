#pragma once
// What a WebView2 web view holds while it lives, shared by its parts: the creation
// (webview.cpp), the event wiring (webview_events.cpp) and page serving (page_serving.cpp).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "WebView2.h"
#include "com_object.hpp"
#include "webview.hpp"

namespace fw::win32 {

inline Error failed(std::string_view what, HRESULT result) {
  return Error{std::string(what) + ": " + hresult_error(result).description};
}

struct WebView::State : std::enable_shared_from_this<WebView::State> {
  WebViewSetup setup;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> webview;
  std::optional<std::string> message_source;  // the sender of the message being handled
  RECT bounds{};
  bool closed = false;
  std::function<void(Result<void>)> done;

  void finish(Result<void> result) {
    if (!done) return;
    auto call = std::move(done);
    done = nullptr;
    call(std::move(result));
  }

  std::weak_ptr<State> weak() { return weak_from_this(); }

  // Runs `task` from the main loop, after the engine's handler has returned, unless the
  // web view has closed meanwhile. Tasks run in the order the events came.
  void later(std::function<void(State&)> task) {
    setup.post([self = weak(), task = std::move(task)] {
      auto state = self.lock();
      if (state && !state->closed) task(*state);
    });
  }

  void created_environment(HWND parent);
  void environment_failed(HRESULT result);
  Result<void> attach(ICoreWebView2Controller* created);
  // Adds the handler of every event the framework's rules and bridge take; a handler that
  // cannot be added fails the web view: the rules must never be silently missing.
  Result<void> add_event_handlers();
  void add_script(std::size_t index);
  void serve_page_file(ICoreWebView2WebResourceRequestedEventArgs* args);
  // The address the access check asks for: the sender's while its message is handled.
  std::string source();
  std::string top_address();
};

}  // namespace fw::win32
