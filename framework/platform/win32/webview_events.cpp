// The events of a WebView2 web view that reach the framework's rules and bridge: one
// function for each, and one line that adds it. Every handler runs only while the web view
// is open; what it starts goes through the main loop (State::later).
#include <cstdio>

#include "webview_state.hpp"

namespace fw::win32 {
namespace {

using State = WebView::State;

// Adds `on` as the handler of one event of `source` (the web view or its controller). It
// runs while the state lives and has not closed. Handlers are dropped by the controller's
// Close; their tokens are not kept.
template <class Interface, class Source, class Args>
Result<void> on_event(State& state, Source* source,
                      HRESULT (STDMETHODCALLTYPE Source::*add)(Interface*, EventRegistrationToken*),
                      const IID& iid, void (*on)(State&, Args*), std::string_view what) {
  auto self = state.weak();
  EventRegistrationToken token{};
  const HRESULT added = (source->*add)(handler<Interface>(iid,
                                                          [self, on](auto*, Args* args) -> HRESULT {
                                                            auto live = self.lock();
                                                            if (live && !live->closed) on(*live, args);
                                                            return S_OK;
                                                          })
                                           .Get(),
                                       &token);
  if (FAILED(added)) return failed(what, added);
  return {};
}

PermissionKind permission_kind(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE: return PermissionKind::microphone;
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA: return PermissionKind::camera;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS: return PermissionKind::notifications;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION: return PermissionKind::geolocation;
    default: return PermissionKind::other;
  }
}

void message_received(State& state, ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text)) || text == nullptr) return;
  std::string message = take(text);
  LPWSTR source = nullptr;
  args->get_Source(&source);
  // Source is the address of the document that sent the message, which may differ from
  // the top address by the time the task runs (a new document).
  state.later([message = std::move(message), sender = take(source)](State& view) {
    // The access check asks for the current address while the message is handled: it is
    // the sender's. Cleared however on_message ends.
    struct Clear {
      std::optional<std::string>& source;
      ~Clear() { source.reset(); }
    } clear{view.message_source};
    view.message_source = sender;
    view.setup.host->on_message(message, nullptr);  // answers are delivered
  });
}

void navigation_starting(State& state, ICoreWebView2NavigationStartingEventArgs* args) {
  if (!state.setup.navigation_rule) return;
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  if (!state.setup.navigation_rule(NavigationRequest{take(uri)})) args->put_Cancel(TRUE);
}

// ContentLoading comes once per new document (never for same-document navigations), before
// any of its scripts run. Posted like the messages, so a message of the old document is
// still handled as the old document's.
void content_loading(State& state, ICoreWebView2ContentLoadingEventArgs*) {
  state.later([](State& view) { view.setup.host->on_document_started(); });
}

void permission_requested(State& state, ICoreWebView2PermissionRequestedEventArgs* args) {
  if (!state.setup.permission_rule) return;
  COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
  args->get_PermissionKind(&kind);
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  // The top document's own address, also while a task that pumps messages is handling
  // another document's message.
  PermissionRequest request{permission_kind(kind), take(uri), state.top_address()};
  switch (state.setup.permission_rule(request)) {
    case PermissionAnswer::allow: args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW); break;
    case PermissionAnswer::deny: args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY); break;
    case PermissionAnswer::default_handling: break;
  }
}

// A page (renderer) process that fails is left to the web view, which shows its own error
// page. When the browser process ends, the web view is closed for good.
void process_failed(State& state, ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  if (FAILED(args->get_ProcessFailedKind(&kind)) || kind != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
    return;
  }
  std::string description = "the web view's browser process ended";
  ComPtr<ICoreWebView2ProcessFailedEventArgs2> detail;
  int exit_code = 0;
  if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2ProcessFailedEventArgs2,
                                     reinterpret_cast<void**>(detail.GetAddressOf()))) &&
      SUCCEEDED(detail->get_ExitCode(&exit_code))) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(exit_code));
    description += std::string(" (exit code ") + code + ")";
  }
  state.later([description](State& view) {
    if (view.setup.lost) view.setup.lost(Error{description});
  });
}

// The web view's own browser accelerator keys (reload, find, DevTools, zoom, history...)
// follow the browser keys' rule one key at a time: a key it refuses does no browser action
// and still reaches the page (IsBrowserAcceleratorKeyEnabled; Handled would keep the key
// from the page too). Every other key keeps the web view's defaults.
void accelerator_key_pressed(State& state, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
  UINT key = 0;
  if (FAILED(args->get_VirtualKey(&key)) || key > 0xFF) return;
  if (state.setup.browser_keys_rule(static_cast<std::uint8_t>(key))) return;
  ComPtr<ICoreWebView2AcceleratorKeyPressedEventArgs2> per_key;
  if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2AcceleratorKeyPressedEventArgs2,
                                     reinterpret_cast<void**>(per_key.GetAddressOf())))) {
    per_key->put_IsBrowserAcceleratorKeyEnabled(FALSE);
  }
}

void web_resource_requested(State& state, ICoreWebView2WebResourceRequestedEventArgs* args) {
  state.serve_page_file(args);
}

}  // namespace

Result<void> State::add_event_handlers() {
  ICoreWebView2* view = webview.Get();
  auto added = on_event(*this, view, &ICoreWebView2::add_WebMessageReceived,
                        IID_ICoreWebView2WebMessageReceivedEventHandler, message_received, "adding the message handler");
  if (added) {
    added = on_event(*this, view, &ICoreWebView2::add_NavigationStarting, IID_ICoreWebView2NavigationStartingEventHandler,
                     navigation_starting, "adding the navigation rule");
  }
  if (added) {
    added = on_event(*this, view, &ICoreWebView2::add_ContentLoading, IID_ICoreWebView2ContentLoadingEventHandler,
                     content_loading, "adding the document handler");
  }
  if (added) {
    added = on_event(*this, view, &ICoreWebView2::add_PermissionRequested,
                     IID_ICoreWebView2PermissionRequestedEventHandler, permission_requested, "adding the permission rule");
  }
  if (added) {
    added = on_event(*this, view, &ICoreWebView2::add_ProcessFailed, IID_ICoreWebView2ProcessFailedEventHandler,
                     process_failed, "adding the process failure handler");
  }
  if (added && setup.browser_keys_rule) {
    added = on_event(*this, controller.Get(), &ICoreWebView2Controller::add_AcceleratorKeyPressed,
                     IID_ICoreWebView2AcceleratorKeyPressedEventHandler, accelerator_key_pressed,
                     "adding the browser keys' rule");
  }
  if (!added) return added;
  const std::wstring local_origin_filter = to_utf16(setup.page.local_origin + "/*");
  if (HRESULT result = view->AddWebResourceRequestedFilter(local_origin_filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      FAILED(result)) {
    return failed("serving the local pages", result);
  }
  return on_event(*this, view, &ICoreWebView2::add_WebResourceRequested,
                  IID_ICoreWebView2WebResourceRequestedEventHandler, web_resource_requested, "serving the local pages");
}

}  // namespace fw::win32
