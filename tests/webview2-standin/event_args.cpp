// The WebView2 stand-in: the event arguments (event_args.hpp).
#include "event_args.hpp"

#include "text.hpp"

namespace standin {

// Fills one constant vtable for each kind of event argument, whose methods read and write the
// fields of the struct behind self. Every method first passes ARGS_IN_HANDLER with its own name,
// which ties its use to the running handler. Answers from the host travel back the same way: the
// put methods only store a value in the object, and nothing here acts on it or tells the relay.
// Permission and new-window requests can also hand out a deferral.
const ICoreWebView2NavigationStartingEventArgs3Vtbl navigation_starting_vtable = [] {
  using I = ICoreWebView2NavigationStartingEventArgs3;
  auto v = make_vtable<ICoreWebView2NavigationStartingEventArgs3Vtbl, I>();
  v.get_Uri = [](I* self, LPWSTR* out) -> HRESULT {
    ARGS_IN_HANDLER("get_Uri");
    return copy_out(self_of<NavigationStarting>(self)->uri, out);
  };
  v.get_IsUserInitiated = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_IsUserInitiated");
    *out = self_of<NavigationStarting>(self)->user_initiated;
    return S_OK;
  };
  v.get_IsRedirected = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_IsRedirected");
    *out = self_of<NavigationStarting>(self)->redirected;
    return S_OK;
  };
  v.get_Cancel = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_Cancel");
    *out = self_of<NavigationStarting>(self)->cancel;
    return S_OK;
  };
  // Records the choice and stops nothing by itself. If several handlers write it, the last value
  // stands and get_Cancel shows it to the next one.
  v.put_Cancel = [](I* self, BOOL value) -> HRESULT {
    ARGS_IN_HANDLER("put_Cancel");
    UI_THREAD_ONLY();
    self_of<NavigationStarting>(self)->cancel = value;
    return S_OK;
  };
  // ContentLoading and NavigationCompleted carry an id of the same kind; a host compares them to
  // tell which navigation an event belongs to.
  v.get_NavigationId = [](I* self, UINT64* out) -> HRESULT {
    ARGS_IN_HANDLER("get_NavigationId");
    *out = self_of<NavigationStarting>(self)->navigation;
    return S_OK;
  };
  return v;
}();

const ICoreWebView2ContentLoadingEventArgsVtbl content_loading_vtable = [] {
  using I = ICoreWebView2ContentLoadingEventArgs;
  auto v = make_vtable<ICoreWebView2ContentLoadingEventArgsVtbl, I>();
  // Constant, as ContentLoading has no field for an error page.
  v.get_IsErrorPage = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_IsErrorPage");
    *out = FALSE;
    return S_OK;
  };
  v.get_NavigationId = [](I* self, UINT64* out) -> HRESULT {
    ARGS_IN_HANDLER("get_NavigationId");
    *out = self_of<ContentLoading>(self)->navigation;
    return S_OK;
  };
  return v;
}();

const ICoreWebView2NavigationCompletedEventArgsVtbl navigation_completed_vtable = [] {
  using I = ICoreWebView2NavigationCompletedEventArgs;
  auto v = make_vtable<ICoreWebView2NavigationCompletedEventArgsVtbl, I>();
  v.get_IsSuccess = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_IsSuccess");
    *out = self_of<NavigationCompleted>(self)->success;
    return S_OK;
  };
  // The same value for success and failure, so a host learns the outcome from get_IsSuccess and
  // cannot learn the cause here.
  v.get_WebErrorStatus = [](I* self, COREWEBVIEW2_WEB_ERROR_STATUS* out) -> HRESULT {
    ARGS_IN_HANDLER("get_WebErrorStatus");
    *out = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    return S_OK;
  };
  v.get_NavigationId = [](I* self, UINT64* out) -> HRESULT {
    ARGS_IN_HANDLER("get_NavigationId");
    *out = self_of<NavigationCompleted>(self)->navigation;
    return S_OK;
  };
  return v;
}();

const ICoreWebView2WebMessageReceivedEventArgs2Vtbl web_message_vtable = [] {
  using I = ICoreWebView2WebMessageReceivedEventArgs2;
  auto v = make_vtable<ICoreWebView2WebMessageReceivedEventArgs2Vtbl, I>();
  v.get_Source = [](I* self, LPWSTR* out) -> HRESULT {
    ARGS_IN_HANDLER("get_Source");
    return copy_out(self_of<WebMessage>(self)->source, out);
  };
  v.get_WebMessageAsJson = [](I* self, LPWSTR* out) -> HRESULT {
    ARGS_IN_HANDLER("get_WebMessageAsJson");
    return copy_out(self_of<WebMessage>(self)->json, out);
  };
  v.TryGetWebMessageAsString = [](I* self, LPWSTR* out) -> HRESULT {
    ARGS_IN_HANDLER("TryGetWebMessageAsString");
    auto* message = self_of<WebMessage>(self);
    // A message that was not posted as a string, such as an object, is refused here and can still
    // be read through get_WebMessageAsJson. The out pointer is cleared first, so a host that
    // ignores the result finds null and not an old pointer.
    if (!message->is_string) {
      if (out) *out = nullptr;
      return E_INVALIDARG;
    }
    return copy_out(message->text, out);
  };
  return v;
}();

const ICoreWebView2PermissionRequestedEventArgs3Vtbl permission_vtable = [] {
  using I = ICoreWebView2PermissionRequestedEventArgs3;
  auto v = make_vtable<ICoreWebView2PermissionRequestedEventArgs3Vtbl, I>();
  v.get_Uri = [](I* self, LPWSTR* out) -> HRESULT {
    ARGS_IN_HANDLER("get_Uri");
    return copy_out(self_of<PermissionRequest>(self)->uri, out);
  };
  v.get_PermissionKind = [](I* self, COREWEBVIEW2_PERMISSION_KIND* out) -> HRESULT {
    ARGS_IN_HANDLER("get_PermissionKind");
    *out = self_of<PermissionRequest>(self)->kind;
    return S_OK;
  };
  // Constant: PermissionRequest does not record whether the user caused the request, so each one
  // counts as the user's.
  v.get_IsUserInitiated = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_IsUserInitiated");
    *out = TRUE;
    return S_OK;
  };
  v.get_State = [](I* self, COREWEBVIEW2_PERMISSION_STATE* out) -> HRESULT {
    ARGS_IN_HANDLER("get_State");
    *out = self_of<PermissionRequest>(self)->state;
    return S_OK;
  };
  // Replaces the DEFAULT state that the request starts with; a host that never calls this leaves
  // DEFAULT in place.
  v.put_State = [](I* self, COREWEBVIEW2_PERMISSION_STATE value) -> HRESULT {
    ARGS_IN_HANDLER("put_State");
    UI_THREAD_ONLY();
    self_of<PermissionRequest>(self)->state = value;
    return S_OK;
  };
  // A deferral lets the host settle the request after its handler has returned, for instance when
  // it asks the user first. take_deferral needs the Deferrable base, which of these argument types
  // only PermissionRequest and NewWindowRequest have.
  v.GetDeferral = [](I* self, ICoreWebView2Deferral** out) -> HRESULT {
    ARGS_IN_HANDLER("GetDeferral");
    return take_deferral(self_of<PermissionRequest>(self), out);
  };
  v.get_Handled = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_Handled");
    *out = self_of<PermissionRequest>(self)->handled;
    return S_OK;
  };
  v.put_Handled = [](I* self, BOOL value) -> HRESULT {
    ARGS_IN_HANDLER("put_Handled");
    self_of<PermissionRequest>(self)->handled = value;
    return S_OK;
  };
  // TRUE unless the host changes it, so remembering the answer is something a host opts out of.
  v.get_SavesInProfile = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_SavesInProfile");
    *out = self_of<PermissionRequest>(self)->saves;
    return S_OK;
  };
  v.put_SavesInProfile = [](I* self, BOOL value) -> HRESULT {
    ARGS_IN_HANDLER("put_SavesInProfile");
    self_of<PermissionRequest>(self)->saves = value;
    return S_OK;
  };
  return v;
}();

const ICoreWebView2NewWindowRequestedEventArgs3Vtbl new_window_vtable = [] {
  using I = ICoreWebView2NewWindowRequestedEventArgs3;
  auto v = make_vtable<ICoreWebView2NewWindowRequestedEventArgs3Vtbl, I>();
  v.get_Uri = [](I* self, LPWSTR* out) -> HRESULT {
    ARGS_IN_HANDLER("get_Uri");
    return copy_out(self_of<NewWindowRequest>(self)->uri, out);
  };
  v.put_Handled = [](I* self, BOOL value) -> HRESULT {
    ARGS_IN_HANDLER("put_Handled");
    UI_THREAD_ONLY();
    self_of<NewWindowRequest>(self)->handled = value;
    return S_OK;
  };
  v.get_Handled = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_Handled");
    *out = self_of<NewWindowRequest>(self)->handled;
    return S_OK;
  };
  v.get_IsUserInitiated = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_IsUserInitiated");
    *out = self_of<NewWindowRequest>(self)->user_initiated;
    return S_OK;
  };
  // Works as for a permission request: the host may decide on the new window after its handler has
  // returned.
  v.GetDeferral = [](I* self, ICoreWebView2Deferral** out) -> HRESULT {
    ARGS_IN_HANDLER("GetDeferral");
    return take_deferral(self_of<NewWindowRequest>(self), out);
  };
  v.get_NewWindow = [](I* self, ICoreWebView2** out) -> HRESULT {
    ARGS_IN_HANDLER("get_NewWindow");
    *out = self_of<NewWindowRequest>(self)->new_window;
    // By the COM rule for out parameters the caller gets a reference of its own and has to release
    // it; the request's pointer is unaffected.
    add_ref(*out);
    return S_OK;
  };
  // A web view of the host's as the new window is not offered: the page would need a
  // second Chromium target wired to it.
  return v;
}();

const ICoreWebView2ProcessFailedEventArgsVtbl process_failed_vtable = [] {
  using I = ICoreWebView2ProcessFailedEventArgs;
  auto v = make_vtable<ICoreWebView2ProcessFailedEventArgsVtbl, I>();
  // The kind is the only fact ProcessFailure records, so it is all that a host can learn about the
  // failure.
  v.get_ProcessFailedKind = [](I* self, COREWEBVIEW2_PROCESS_FAILED_KIND* out) -> HRESULT {
    ARGS_IN_HANDLER("get_ProcessFailedKind");
    *out = self_of<ProcessFailure>(self)->kind;
    return S_OK;
  };
  return v;
}();

const ICoreWebView2AcceleratorKeyPressedEventArgs2Vtbl accelerator_key_vtable = [] {
  using I = ICoreWebView2AcceleratorKeyPressedEventArgs2;
  auto v = make_vtable<ICoreWebView2AcceleratorKeyPressedEventArgs2Vtbl, I>();
  v.get_KeyEventKind = [](I* self, COREWEBVIEW2_KEY_EVENT_KIND* out) -> HRESULT {
    ARGS_IN_HANDLER("get_KeyEventKind");
    *out = self_of<AcceleratorKey>(self)->kind;
    return S_OK;
  };
  v.get_VirtualKey = [](I* self, UINT* out) -> HRESULT {
    ARGS_IN_HANDLER("get_VirtualKey");
    *out = self_of<AcceleratorKey>(self)->virtual_key;
    return S_OK;
  };
  v.get_KeyEventLParam = [](I* self, INT* out) -> HRESULT {
    ARGS_IN_HANDLER("get_KeyEventLParam");
    *out = self_of<AcceleratorKey>(self)->lparam;
    return S_OK;
  };
  // Unpacks the lParam of a Windows key message: bits 0 to 15 are the repeat count, 16 to 23 the
  // scan code, 24 the extended-key flag, 29 the Alt state, 30 whether the key was down before and
  // 31 whether it is being released.
  v.get_PhysicalKeyStatus = [](I* self, COREWEBVIEW2_PHYSICAL_KEY_STATUS* out) -> HRESULT {
    ARGS_IN_HANDLER("get_PhysicalKeyStatus");
    // The lParam of a key release has bit 31 set and is negative as an INT. As UINT32 it is
    // treated as plain bits, and the braces below can fill the unsigned fields without a narrowing
    // conversion.
    const auto lparam = static_cast<UINT32>(self_of<AcceleratorKey>(self)->lparam);
    // Releasing the left Ctrl key gives 0xC01D0001: repeat count 1, scan code 0x1D, bits 24 and 29
    // clear, bits 30 and 31 set, so the key was down and is now released.
    const auto bit = [lparam](int n) { return static_cast<BOOL>((lparam >> n) & 1); };
    *out = {lparam & 0xFFFF, (lparam >> 16) & 0xFF, bit(24), bit(29), bit(30), bit(31)};
    return S_OK;
  };
  v.get_Handled = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_Handled");
    *out = self_of<AcceleratorKey>(self)->handled;
    return S_OK;
  };
  // Separate from the browser-key switch below: this says that the host has dealt with the key,
  // and setting one does not change the other.
  v.put_Handled = [](I* self, BOOL value) -> HRESULT {
    ARGS_IN_HANDLER("put_Handled");
    UI_THREAD_ONLY();
    self_of<AcceleratorKey>(self)->handled = value;
    return S_OK;
  };
  v.get_IsBrowserAcceleratorKeyEnabled = [](I* self, BOOL* out) -> HRESULT {
    ARGS_IN_HANDLER("get_IsBrowserAcceleratorKeyEnabled");
    *out = self_of<AcceleratorKey>(self)->browser_key_enabled;
    return S_OK;
  };
  // Applies to this key press alone, because it changes the field of the argument object and
  // leaves the setting it was taken from as it is.
  v.put_IsBrowserAcceleratorKeyEnabled = [](I* self, BOOL value) -> HRESULT {
    ARGS_IN_HANDLER("put_IsBrowserAcceleratorKeyEnabled");
    UI_THREAD_ONLY();
    self_of<AcceleratorKey>(self)->browser_key_enabled = value;
    return S_OK;
  };
  return v;
}();

}  // namespace standin
