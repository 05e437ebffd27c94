// The WebView2 stand-in: the controller and the view's own child window (controller.hpp).
#include "controller.hpp"

#include <string>

#include "event_args.hpp"
#include "line_protocol.hpp"
#include "text.hpp"

namespace standin {

namespace {

// The view's own child window over the bounds, as the runtime has one: the mouse's back and
// forward buttons pressed on it reach the page, and Chromium moves its history on them.
LRESULT CALLBACK view_window(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) {
    key_arrived(window, message, wparam, lparam);
    return 0;
  }
  if (message == WM_XBUTTONDOWN || message == WM_XBUTTONUP) {
    const int x = static_cast<short>(LOWORD(lparam));
    const int y = static_cast<short>(HIWORD(lparam));
    relay.send({"mouse", message == WM_XBUTTONDOWN ? "down" : "up",
                GET_XBUTTON_WPARAM(wparam) == XBUTTON1 ? "back" : "forward", std::to_string(x), std::to_string(y)});
    return TRUE;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Whether the runtime raises AcceleratorKeyPressed for a key, as documented: while Ctrl or
// Alt is held, or for a key that types no character; never for Shift, always for Escape.
bool is_accelerator(UINT key) {
  if (key == VK_ESCAPE) return true;
  if (key == VK_SHIFT || key == VK_LSHIFT || key == VK_RSHIFT) return false;
  if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return true;
  return MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) == 0;
}

}  // namespace

HWND create_view_window(HWND parent, const RECT& bounds) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = view_window;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.lpszClassName = L"WebView2StandInView";
  RegisterClassExW(&window_class);
  return CreateWindowExW(0, window_class.lpszClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, bounds.left,
                         bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, parent, nullptr,
                         window_class.hInstance, nullptr);
}

const ICoreWebView2Controller4Vtbl controller_vtable = [] {
  using I = ICoreWebView2Controller4;
  auto v = make_vtable<ICoreWebView2Controller4Vtbl, I>();
  v.get_IsVisible = [](I* self, BOOL* out) -> HRESULT {
    *out = self_of<Controller>(self)->visible;
    return S_OK;
  };
  v.put_IsVisible = [](I* self, BOOL value) -> HRESULT {
    UI_THREAD_ONLY();
    auto* controller = self_of<Controller>(self);
    controller->visible = value;
    if (controller->view) ShowWindow(controller->view, value ? SW_SHOWNA : SW_HIDE);
    return S_OK;
  };
  v.get_Bounds = [](I* self, RECT* out) -> HRESULT {
    *out = self_of<Controller>(self)->bounds;
    return S_OK;
  };
  v.put_Bounds = [](I* self, RECT bounds) -> HRESULT {
    UI_THREAD_ONLY();
    auto* controller = self_of<Controller>(self);
    controller->bounds = bounds;
    if (controller->view) {
      MoveWindow(controller->view, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
    }
    relay.send({"bounds", std::to_string(bounds.right - bounds.left), std::to_string(bounds.bottom - bounds.top)});
    return S_OK;
  };
  v.get_ZoomFactor = [](I* self, double* out) -> HRESULT {
    *out = self_of<Controller>(self)->zoom;
    return S_OK;
  };
  v.put_ZoomFactor = [](I* self, double value) -> HRESULT {
    self_of<Controller>(self)->zoom = value;
    return S_OK;
  };
  // The view's window takes the keyboard focus, so keys pressed reach the web view.
  v.MoveFocus = [](I* self, COREWEBVIEW2_MOVE_FOCUS_REASON) -> HRESULT {
    UI_THREAD_ONLY();
    if (HWND view = self_of<Controller>(self)->view) SetFocus(view);
    return S_OK;
  };
  v.add_AcceleratorKeyPressed = [](I* self, ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                   EventRegistrationToken* token) -> HRESULT {
    return self_of<Controller>(self)->accelerator_key_pressed.add(handler, token);
  };
  v.remove_AcceleratorKeyPressed = [](I* self, EventRegistrationToken token) -> HRESULT {
    return self_of<Controller>(self)->accelerator_key_pressed.remove(token);
  };
  v.get_ParentWindow = [](I* self, HWND* out) -> HRESULT {
    *out = self_of<Controller>(self)->parent;
    return S_OK;
  };
  v.put_ParentWindow = [](I* self, HWND value) -> HRESULT {
    self_of<Controller>(self)->parent = value;
    return S_OK;
  };
  v.NotifyParentWindowPositionChanged = [](I*) -> HRESULT {
    UI_THREAD_ONLY();
    return S_OK;
  };
  v.Close = [](I* self) -> HRESULT {
    UI_THREAD_ONLY();
    auto* controller = self_of<Controller>(self);
    auto* webview = controller->webview;
    if (webview->closed) return S_OK;
    webview->closed = true;
    if (controller->view) DestroyWindow(controller->view);
    controller->view = nullptr;
    webview->clear();  // the runtime drops every handler on Close
    controller->accelerator_key_pressed.clear();
    relay.send({"close"});
    return S_OK;
  };
  v.get_CoreWebView2 = [](I* self, ICoreWebView2** out) -> HRESULT {
    UI_THREAD_ONLY();
    auto* webview = self_of<Controller>(self)->webview;
    if (webview->closed) {
      *out = nullptr;
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    ++webview->references;
    *out = webview->as_interface();
    return S_OK;
  };
  v.get_DefaultBackgroundColor = [](I* self, COREWEBVIEW2_COLOR* out) -> HRESULT {
    *out = self_of<Controller>(self)->background;
    return S_OK;
  };
  v.put_DefaultBackgroundColor = [](I* self, COREWEBVIEW2_COLOR color) -> HRESULT {
    UI_THREAD_ONLY();
    // Only fully opaque or fully transparent colours are accepted.
    if (color.A != 0 && color.A != 255) return E_INVALIDARG;
    self_of<Controller>(self)->background = color;
    relay.send({"background", std::to_string(color.A), std::to_string(color.R), std::to_string(color.G),
                std::to_string(color.B)});
    return S_OK;
  };
  return v;
}();

// A key on the view's window: AcceleratorKeyPressed first, then (unless handled) the page
// gets the key, and the browser's own accelerator runs unless the handler turned it off.
// Of the browser accelerators only reload (F5, Ctrl+R; with Shift or Ctrl+F5 bypassing
// the cache) is carried out; it runs whatever the page does with the key.
void key_on_view(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* controller = reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (controller == nullptr || controller->webview == nullptr || controller->webview->closed) return;
  const UINT key = static_cast<UINT>(wparam);
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  const bool control = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0, alt = GetKeyState(VK_MENU) < 0;
  bool handled = false, browser_key_enabled = true;
  ++controller->references;  // a handler may close and let go of the controller
  if (is_accelerator(key)) {
    auto* args = make<AcceleratorKey>(&accelerator_key_vtable, "ICoreWebView2AcceleratorKeyPressedEventArgs",
                                      {&IID_ICoreWebView2AcceleratorKeyPressedEventArgs,
                                       &IID_ICoreWebView2AcceleratorKeyPressedEventArgs2});
    args->kind = message == WM_KEYDOWN     ? COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN
                 : message == WM_KEYUP     ? COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP
                 : message == WM_SYSKEYDOWN ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN
                                            : COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP;
    args->virtual_key = key;
    args->lparam = static_cast<INT>(lparam);
    controller->webview->settings->get("AreBrowserAcceleratorKeysEnabled", &args->browser_key_enabled);
    controller->accelerator_key_pressed.raise(reinterpret_cast<ICoreWebView2Controller*>(controller),
                                              reinterpret_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(args));
    handled = args->handled != FALSE;
    browser_key_enabled = args->browser_key_enabled != FALSE;
    args->expired = true;
    note("AcceleratorKeyPressed " + std::to_string(key) + (down ? " down" : " up") + (handled ? ": handled" : "") +
         (browser_key_enabled ? "" : ": browser key off"));
    release(args);
  }
  const bool closed = controller->webview->closed;
  release(controller);
  if (handled || closed) return;
  const int modifiers = (alt ? 1 : 0) | (control ? 2 : 0) | (shift ? 8 : 0);
  relay.send({"key", down ? "down" : "up", std::to_string(key), std::to_string(modifiers)});
  const bool reload = key == VK_F5 || (key == 'R' && control);
  if (down && reload && !alt && browser_key_enabled) {
    relay.send({"browser-reload", shift || (key == VK_F5 && control) ? "1" : "0"});
  }
}

}  // namespace standin
