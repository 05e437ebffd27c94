// The WebView2 web view: environment (with our browser arguments and data folder),
// controller sized to the client area, the injected scripts, and the events that reach the
// framework's rules and bridge. COM handler classes are our own: mingw has no WRL
// RuntimeClass or Callback.
#include "webview.hpp"

#include <shlwapi.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdio>
#include <optional>

#include "WebView2.h"
#include "framework/url.hpp"
#include "win32.hpp"

using Microsoft::WRL::ComPtr;

// COM objects are deleted by their own Release, never through an interface pointer.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace fw::win32 {
namespace {

// IUnknown for an object of ours that implements one interface: identity, thread-safe
// counting, E_NOINTERFACE (and a null out pointer) for every other interface.
template <class Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const IID& iid) : iid_(iid) {}
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 private:
  const IID& iid_;
  std::atomic<ULONG> references_{1};
};

// A COM object implementing one WebView2 handler interface with a std::function.
template <class Interface, class Method>
class Handler;

template <class Interface, class Owner, class... Args>
class Handler<Interface, HRESULT (STDMETHODCALLTYPE Owner::*)(Args...)> final : public ComObject<Interface> {
 public:
  Handler(const IID& iid, std::function<HRESULT(Args...)> function)
      : ComObject<Interface>(iid), function_(std::move(function)) {}

  // Nothing thrown may unwind into the runtime's frames.
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return function_(args...);
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  std::function<HRESULT(Args...)> function_;
};

template <class Interface, class Function>
ComPtr<Interface> handler(const IID& iid, Function function) {
  ComPtr<Interface> out;
  out.Attach(new Handler<Interface, decltype(&Interface::Invoke)>(iid, std::move(function)));
  return out;
}

// Always a string the caller frees with CoTaskMemFree, "" included (never null).
HRESULT copy_out(const std::wstring& value, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  const std::size_t bytes = (value.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::copy(value.c_str(), value.c_str() + value.size() + 1, *out);
  return S_OK;
}

// Takes a string that WebView2 allocated.
std::string take(LPWSTR text) {
  if (text == nullptr) return {};
  std::string out = to_utf8(text);
  CoTaskMemFree(text);
  return out;
}

class EnvironmentOptions final : public ComObject<ICoreWebView2EnvironmentOptions> {
 public:
  explicit EnvironmentOptions(std::wstring arguments)
      : ComObject(IID_ICoreWebView2EnvironmentOptions), arguments_(std::move(arguments)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copy_out(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    return assign(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return assign(language_, value); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_out(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return assign(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
    if (value == nullptr) return E_POINTER;
    *value = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) override {
    single_sign_on_ = value;
    return S_OK;
  }

 private:
  static HRESULT assign(std::wstring& field, LPCWSTR value) {
    try {
      field = value != nullptr ? value : L"";
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  std::wstring arguments_;
  std::wstring language_;
  // The pinned SDK's own target (from its header, through the build): the loader refuses
  // older runtimes.
  std::wstring target_version_ = CORE_WEBVIEW_TARGET_PRODUCT_VERSION;
  BOOL single_sign_on_ = FALSE;
};

// WebView2Loader.dll, loaded from the executable's own folder.
struct Loader {
  using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(
      PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  using GetVersion = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  CreateEnvironment create_environment = nullptr;
  GetVersion available_version = nullptr;
};

Result<Loader> loader() {
  static const Result<Loader> loaded = []() -> Result<Loader> {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
           path.size()) {
      path.resize(path.size() * 2);
    }
    path.resize(length);
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"WebView2Loader.dll";
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
      return Error{"cannot load WebView2Loader.dll: " + to_error(last_os_error()).description};
    }
    Loader out;
    out.create_environment = reinterpret_cast<Loader::CreateEnvironment>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
    out.available_version = reinterpret_cast<Loader::GetVersion>(
        reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
    if (out.create_environment == nullptr || out.available_version == nullptr) {
      return Error{"WebView2Loader.dll lacks the WebView2 entry points"};
    }
    return out;
  }();
  return loaded;
}

Error failed(std::string_view what, HRESULT result) {
  return Error{std::string(what) + ": " + hresult_error(result).description};
}

// What the loader answers when it finds no installed runtime it can use: none at all, one
// older than the SDK's target, or one whose files are gone.
bool no_usable_runtime(HRESULT result) { return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); }

PermissionKind permission_kind(COREWEBVIEW2_PERMISSION_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE: return PermissionKind::microphone;
    case COREWEBVIEW2_PERMISSION_KIND_CAMERA: return PermissionKind::camera;
    case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS: return PermissionKind::notifications;
    case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION: return PermissionKind::geolocation;
    default: return PermissionKind::other;
  }
}

}  // namespace

std::wstring browser_arguments(const EngineIntent& intent) {
  std::wstring arguments = L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
  if (!intent.gpu_compositing) arguments += L" --disable-gpu-compositing --disable-gpu-rasterization";
  if (intent.autoplay_without_gesture) arguments += L" --autoplay-policy=no-user-gesture-required";
  return arguments;
}

Result<bool> webview_runtime_installed() {
  auto functions = loader();
  if (!functions) return functions.error();
  LPWSTR version = nullptr;
  const HRESULT result = functions->available_version(nullptr, &version);
  const bool installed = SUCCEEDED(result) && version != nullptr && version[0] != L'\0';
  if (version != nullptr) CoTaskMemFree(version);
  return installed;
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
  void add_script(std::size_t index);
  void serve_page_file(ICoreWebView2WebResourceRequestedEventArgs* args);
  // The address the access check asks for: the sender's while its message is handled.
  std::string source();
  std::string top_address();
};

void WebView::State::environment_failed(HRESULT result) {
  if (no_usable_runtime(result) && setup.no_usable_runtime) setup.no_usable_runtime();
  finish(failed("creating the web view environment", result));
}

void WebView::State::created_environment(HWND parent) {
  auto self = weak();
  auto completed = handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [self](HRESULT result, ICoreWebView2Controller* created) -> HRESULT {
        auto state = self.lock();
        if (!state || state->closed) return S_OK;
        if (FAILED(result) || created == nullptr) {
          state->finish(failed("creating the web view controller", result));
          return S_OK;
        }
        if (auto attached = state->attach(created); !attached) state->finish(attached.error());
        return S_OK;
      });
  const HRESULT started = environment->CreateCoreWebView2Controller(parent, completed.Get());
  if (FAILED(started)) finish(failed("creating the web view controller", started));
}

Result<void> WebView::State::attach(ICoreWebView2Controller* created) {
  controller = created;
  if (HRESULT result = controller->get_CoreWebView2(&webview); FAILED(result)) {
    return failed("getting the web view", result);
  }
  controller->put_Bounds(bounds);

  if (setup.color_scheme != ColorScheme::system) {
    ComPtr<ICoreWebView2_13> with_profile;
    ComPtr<ICoreWebView2Profile> profile;
    if (SUCCEEDED(webview->QueryInterface(IID_ICoreWebView2_13,
                                          reinterpret_cast<void**>(with_profile.GetAddressOf()))) &&
        SUCCEEDED(with_profile->get_Profile(&profile))) {
      profile->put_PreferredColorScheme(setup.color_scheme == ColorScheme::dark
                                            ? COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK
                                            : COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT);
    }
  }

  // Handlers are dropped by the controller's Close; their tokens are not kept. A handler
  // that cannot be added fails the web view: the rules must never be silently missing.
  auto self = weak();
  EventRegistrationToken token{};
  HRESULT added = webview->add_WebMessageReceived(
      handler<ICoreWebView2WebMessageReceivedEventHandler>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [self](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
            auto state = self.lock();
            if (!state || state->closed) return S_OK;
            LPWSTR text = nullptr;
            if (FAILED(args->TryGetWebMessageAsString(&text)) || text == nullptr) return S_OK;
            std::string message = take(text);
            LPWSTR source = nullptr;
            args->get_Source(&source);
            // Source is the address of the document that sent the message, which may
            // differ from the top address by the time the task runs (a new document).
            state->later([message = std::move(message), sender = take(source)](State& view) {
              // The access check asks for the current address while the message is
              // handled: it is the sender's. Cleared however on_message ends.
              struct Clear {
                std::optional<std::string>& source;
                ~Clear() { source.reset(); }
              } clear{view.message_source};
              view.message_source = sender;
              view.setup.host->on_message(message);
            });
            return S_OK;
          })
          .Get(),
      &token);
  if (FAILED(added)) return failed("adding the message handler", added);
  added = webview->add_NavigationStarting(
      handler<ICoreWebView2NavigationStartingEventHandler>(
          IID_ICoreWebView2NavigationStartingEventHandler,
          [self](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
            auto state = self.lock();
            if (!state || state->closed || !state->setup.navigation_rule) return S_OK;
            LPWSTR uri = nullptr;
            args->get_Uri(&uri);
            if (!state->setup.navigation_rule(NavigationRequest{take(uri)})) args->put_Cancel(TRUE);
            return S_OK;
          })
          .Get(),
      &token);
  if (FAILED(added)) return failed("adding the navigation rule", added);
  // ContentLoading comes once per new document (never for same-document navigations),
  // before any of its scripts run. Posted like the messages, so a message of the old
  // document is still handled as the old document's.
  added = webview->add_ContentLoading(
      handler<ICoreWebView2ContentLoadingEventHandler>(
          IID_ICoreWebView2ContentLoadingEventHandler,
          [self](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) -> HRESULT {
            if (auto state = self.lock(); state && !state->closed) {
              state->later([](State& view) { view.setup.host->on_document_started(); });
            }
            return S_OK;
          })
          .Get(),
      &token);
  if (FAILED(added)) return failed("adding the document handler", added);
  added = webview->add_PermissionRequested(
      handler<ICoreWebView2PermissionRequestedEventHandler>(
          IID_ICoreWebView2PermissionRequestedEventHandler,
          [self](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) -> HRESULT {
            auto state = self.lock();
            if (!state || state->closed || !state->setup.permission_rule) return S_OK;
            COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
            args->get_PermissionKind(&kind);
            LPWSTR uri = nullptr;
            args->get_Uri(&uri);
            // The top document's own address, also while a task that pumps messages is
            // handling another document's message.
            PermissionRequest request{permission_kind(kind), take(uri), state->top_address()};
            switch (state->setup.permission_rule(request)) {
              case PermissionAnswer::allow: args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW); break;
              case PermissionAnswer::deny: args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY); break;
              case PermissionAnswer::default_handling: break;
            }
            return S_OK;
          })
          .Get(),
      &token);
  if (FAILED(added)) return failed("adding the permission rule", added);
  // A page (renderer) process that fails is left to the web view, which shows its own
  // error page. When the browser process ends, the web view is closed for good.
  added = webview->add_ProcessFailed(
      handler<ICoreWebView2ProcessFailedEventHandler>(
          IID_ICoreWebView2ProcessFailedEventHandler,
          [self](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
            auto state = self.lock();
            COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
            if (!state || state->closed || FAILED(args->get_ProcessFailedKind(&kind)) ||
                kind != COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
              return S_OK;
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
            state->later([description](State& view) {
              if (view.setup.lost) view.setup.lost(Error{description});
            });
            return S_OK;
          })
          .Get(),
      &token);
  if (FAILED(added)) return failed("adding the process failure handler", added);
  // The web view's own browser accelerator keys (reload, find, DevTools, zoom, history...)
  // follow the browser keys' rule one key at a time: a key it refuses does no browser
  // action and still reaches the page (IsBrowserAcceleratorKeyEnabled; Handled would keep
  // the key from the page too). Every other key keeps the web view's defaults.
  if (setup.browser_keys_rule) {
    added = controller->add_AcceleratorKeyPressed(
        handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
            IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
            [self](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) -> HRESULT {
              auto state = self.lock();
              UINT key = 0;
              if (!state || state->closed || FAILED(args->get_VirtualKey(&key)) || key > 0xFF) return S_OK;
              if (state->setup.browser_keys_rule(static_cast<std::uint8_t>(key))) return S_OK;
              ComPtr<ICoreWebView2AcceleratorKeyPressedEventArgs2> per_key;
              if (SUCCEEDED(args->QueryInterface(IID_ICoreWebView2AcceleratorKeyPressedEventArgs2,
                                                 reinterpret_cast<void**>(per_key.GetAddressOf())))) {
                per_key->put_IsBrowserAcceleratorKeyEnabled(FALSE);
              }
              return S_OK;
            })
            .Get(),
        &token);
    if (FAILED(added)) return failed("adding the browser keys' rule", added);
  }
  const std::wstring local_origin_filter = to_utf16(setup.page.local_origin + "/*");
  added = webview->AddWebResourceRequestedFilter(local_origin_filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(added)) return failed("serving the local pages", added);
  added = webview->add_WebResourceRequested(
      handler<ICoreWebView2WebResourceRequestedEventHandler>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [self](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
            if (auto state = self.lock(); state && !state->closed) state->serve_page_file(args);
            return S_OK;
          })
          .Get(),
      &token);
  if (FAILED(added)) return failed("serving the local pages", added);

  // The window may have had the keyboard focus before its web view existed: the page
  // takes it now, so keys reach it without a click.
  HWND parent = nullptr;
  if (SUCCEEDED(controller->get_ParentWindow(&parent)) && parent != nullptr && GetFocus() == parent) {
    controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  add_script(0);
  return {};
}

// Adds the scripts one after the other, then starts the first navigation, so that every
// script is in place for the first document.
void WebView::State::add_script(std::size_t index) {
  if (index == setup.page.document_scripts.size()) {
    const std::wstring url = to_utf16(setup.start_url);
    if (HRESULT result = webview->Navigate(url.c_str()); FAILED(result)) {
      finish(failed("loading " + setup.start_url, result));
    } else {
      finish({});
    }
    return;
  }
  auto self = weak();
  // The core's scripts already do nothing in frames, where WebView2 runs them too.
  const std::wstring script = to_utf16(setup.page.document_scripts[index].source);
  const HRESULT started = webview->AddScriptToExecuteOnDocumentCreated(
      script.c_str(),
      handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
          IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
          [self, index](HRESULT result, LPCWSTR) -> HRESULT {
            auto state = self.lock();
            if (!state || state->closed) return S_OK;
            if (FAILED(result)) {
              state->finish(failed("adding a page script", result));
            } else {
              state->add_script(index + 1);
            }
            return S_OK;
          })
          .Get());
  if (FAILED(started)) finish(failed("adding a page script", started));
}

void WebView::State::serve_page_file(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  LPWSTR uri = nullptr;
  if (FAILED(args->get_Request(&request)) || FAILED(request->get_Uri(&uri))) return;
  auto parsed = url::parse(take(uri));
  if (!parsed || parsed->origin() != setup.page.local_origin) return;
  const platform::PageFile* found = setup.page.find(parsed->pathname());
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (found == nullptr) {
    environment->CreateWebResourceResponse(nullptr, 404, L"Not Found", L"", &response);
  } else {
    ComPtr<IStream> content;
    content.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(found->content.data()),
                                     static_cast<UINT>(found->content.size())));
    if (!content) return;  // out of memory: no half response
    const std::wstring headers = L"Content-Type: " + to_utf16(found->content_type());
    environment->CreateWebResourceResponse(content.Get(), 200, L"OK", headers.c_str(), &response);
  }
  if (response) args->put_Response(response.Get());
}

std::string WebView::State::source() { return message_source ? *message_source : top_address(); }

std::string WebView::State::top_address() {
  LPWSTR uri = nullptr;
  if (!webview || FAILED(webview->get_Source(&uri))) return {};
  return take(uri);
}

WebView::WebView(WebViewSetup setup) : state_(std::make_shared<State>()) {
  state_->setup = std::move(setup);
}

WebView::~WebView() { close(); }

void WebView::create(HWND parent, std::function<void(Result<void>)> done) {
  state_->done = std::move(done);
  GetClientRect(parent, &state_->bounds);
  auto functions = loader();
  if (!functions) return state_->finish(functions.error());

  auto self = state_->weak();
  auto completed = handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [self, parent](HRESULT result, ICoreWebView2Environment* created) -> HRESULT {
        auto state = self.lock();
        if (!state || state->closed) return S_OK;
        if (FAILED(result) || created == nullptr) {
          state->environment_failed(result);
          return S_OK;
        }
        state->environment = created;
        state->created_environment(parent);
        return S_OK;
      });
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  options.Attach(new EnvironmentOptions(state_->setup.browser_arguments));
  const HRESULT started = functions->create_environment(
      nullptr, state_->setup.user_data_folder.c_str(), options.Get(), completed.Get());
  if (FAILED(started)) state_->environment_failed(started);
}

void WebView::resize(const RECT& bounds) {
  state_->bounds = bounds;
  if (state_->controller) state_->controller->put_Bounds(bounds);
}

void WebView::parent_moved() {
  if (state_->controller) state_->controller->NotifyParentWindowPositionChanged();
}

void WebView::take_focus() {
  if (state_->controller) state_->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

std::string WebView::current_url() { return state_->source(); }

void WebView::deliver(std::string_view text) {
  if (!state_->webview || state_->closed) return;
  // Unlike a script, a posted message never reaches the next document when a navigation
  // has started meanwhile.
  const std::wstring message = to_utf16(text);
  state_->webview->PostWebMessageAsString(message.c_str());
}

void WebView::close() {
  if (state_->closed) return;
  state_->closed = true;
  if (state_->controller) state_->controller->Close();
  state_->webview.Reset();
  state_->controller.Reset();
  state_->environment.Reset();
  state_->finish(Error{"the window was closed"});
}

}  // namespace fw::win32
