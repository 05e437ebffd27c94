#pragma once
// The WebView2 stand-in: the controller and the view's own child window.
#include <windows.h>

#include "com_object.hpp"
#include "webview.hpp"

namespace standin {

struct Controller : Object {
  WebView* webview = nullptr;
  HWND parent = nullptr;
  HWND view = nullptr;
  RECT bounds{};
  BOOL visible = TRUE;
  double zoom = 1.0;
  COREWEBVIEW2_COLOR background{255, 255, 255, 255};
  Event<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerator_key_pressed;
  ~Controller() {
    accelerator_key_pressed.clear();
    if (view) DestroyWindow(view);
    if (webview) release(webview);
  }
};

extern const ICoreWebView2Controller4Vtbl controller_vtable;

// The view's own child window over `bounds`, as the runtime has one. Its keys reach the page
// through key_on_view; its mouse's back and forward buttons reach Chromium.
HWND create_view_window(HWND parent, const RECT& bounds);

}  // namespace standin
