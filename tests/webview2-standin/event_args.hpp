/*
 * Declares the data behind each event argument object. Each struct belongs with the vtable
 * declared after it, and an object must be made with that one, because the vtable's methods turn
 * self back into exactly that struct. Fields of type BOOL are the ones that the host can change
 * through a put method; the bool ones are read-only to it.
 */
#pragma once
// The WebView2 stand-in: the event arguments, each valid only while its handler runs.
#include <string>

#include "deferral.hpp"

namespace standin {

struct NavigationStarting : Object {
  std::string uri;
  bool user_initiated = false;
  bool redirected = false;
  BOOL cancel = FALSE;
  UINT64 navigation = 0;
};

extern const ICoreWebView2NavigationStartingEventArgs3Vtbl navigation_starting_vtable;

struct ContentLoading : Object {
  UINT64 navigation = 0;
};

extern const ICoreWebView2ContentLoadingEventArgsVtbl content_loading_vtable;

struct NavigationCompleted : Object {
  UINT64 navigation = 0;
  bool success = true;
};

extern const ICoreWebView2NavigationCompletedEventArgsVtbl navigation_completed_vtable;

struct WebMessage : Object {
  std::string source;
  std::string json;
  // Decides whether text may be read: while it is false, TryGetWebMessageAsString fails whatever
  // text holds.
  bool is_string = false;
  std::string text;
};

extern const ICoreWebView2WebMessageReceivedEventArgs2Vtbl web_message_vtable;

struct PermissionRequest : Deferrable {
  std::string uri;
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  BOOL handled = FALSE;
  BOOL saves = TRUE;
};

extern const ICoreWebView2PermissionRequestedEventArgs3Vtbl permission_vtable;

struct NewWindowRequest : Deferrable {
  std::string uri;
  bool user_initiated = false;
  BOOL handled = FALSE;
  // Null unless set by whoever makes the request; the vtable has a getter for it and no setter.
  ICoreWebView2* new_window = nullptr;
};

extern const ICoreWebView2NewWindowRequestedEventArgs3Vtbl new_window_vtable;

struct ProcessFailure : Object {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
};

extern const ICoreWebView2ProcessFailedEventArgsVtbl process_failed_vtable;

struct AcceleratorKey : Object {
  COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
  UINT virtual_key = 0;
  // The key message's lParam, kept packed; get_PhysicalKeyStatus takes it apart on demand.
  INT lparam = 0;
  BOOL handled = FALSE;
  BOOL browser_key_enabled = TRUE;  // from AreBrowserAcceleratorKeysEnabled
};

extern const ICoreWebView2AcceleratorKeyPressedEventArgs2Vtbl accelerator_key_vtable;

}  // namespace standin
