// The WebView2 web view: environment (with our browser arguments and data folder),
// controller sized to the client area, the injected scripts, the first navigation. Its
// events are wired in webview_events.cpp, the page set served in page_serving.cpp, the
// loader in webview_loader.cpp; the COM plumbing is com_object.hpp.
#include "webview.hpp"

#include "webview_loader.hpp"
#include "webview_state.hpp"

namespace fw::win32 {

std::wstring browser_arguments(const EngineIntent& intent) {
  std::wstring arguments = L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
  if (!intent.gpu_compositing) arguments += L" --disable-gpu-compositing --disable-gpu-rasterization";
  if (intent.autoplay_without_gesture) arguments += L" --autoplay-policy=no-user-gesture-required";
  return arguments;
}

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

  if (auto added = add_event_handlers(); !added) return added;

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
  ComPtr<ICoreWebView2EnvironmentOptions> options = environment_options(state_->setup.browser_arguments);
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
