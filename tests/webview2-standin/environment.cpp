// The WebView2 stand-in: the environment (environment.hpp).
#include "environment.hpp"

#include "controller.hpp"
#include "line_protocol.hpp"
#include "settings.hpp"
#include "text.hpp"
#include "web_resources.hpp"

namespace standin {

// Builds the environment's vtable; its main work is making the controller and web view.
// CreateCoreWebView2Controller creates the controller, web view, settings and profile, links them,
// opens the view's window and sends the relay the size. It then returns S_OK at once: the host's
// handler runs later, when a "controller-ready" line reaches the entry left in waiting. The other
// methods answer from fields of the environment or make a response object, without the relay.
const ICoreWebView2Environment14Vtbl environment_vtable = [] {
  using I = ICoreWebView2Environment14;
  auto v = make_vtable<ICoreWebView2Environment14Vtbl, I>();
  v.CreateCoreWebView2Controller =
      [](I* self, HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) -> HRESULT {
    UI_THREAD_ONLY();
    auto* environment = self_of<Environment>(self);
    if (done == nullptr) return E_POINTER;
    // webview is set further down, before the relay has answered, so a second call is refused even
    // while the first is still pending.
    if (environment->webview != nullptr) {
      note("a second web view in one environment is not offered");
      return E_NOTIMPL;
    }
    if (!IsWindow(parent)) return E_INVALIDARG;
    auto* controller = make<Controller>(&controller_vtable, "ICoreWebView2Controller",
                                        {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2,
                                         &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4});
    controller->parent = parent;
    auto* webview = make<WebView>(&webview_vtable, "ICoreWebView2",
                                  {&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3, &IID_ICoreWebView2_4,
                                   &IID_ICoreWebView2_5, &IID_ICoreWebView2_6, &IID_ICoreWebView2_7, &IID_ICoreWebView2_8,
                                   &IID_ICoreWebView2_9, &IID_ICoreWebView2_10, &IID_ICoreWebView2_11,
                                   &IID_ICoreWebView2_12, &IID_ICoreWebView2_13, &IID_ICoreWebView2_14,
                                   &IID_ICoreWebView2_15, &IID_ICoreWebView2_16, &IID_ICoreWebView2_17,
                                   &IID_ICoreWebView2_18, &IID_ICoreWebView2_19, &IID_ICoreWebView2_20,
                                   &IID_ICoreWebView2_21, &IID_ICoreWebView2_22, &IID_ICoreWebView2_23,
                                   &IID_ICoreWebView2_24, &IID_ICoreWebView2_25, &IID_ICoreWebView2_26,
                                   &IID_ICoreWebView2_27});
    webview->environment = environment;
    webview->settings = make<Settings>(&settings_vtable, "ICoreWebView2Settings",
                                       {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
                                        &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6,
                                        &IID_ICoreWebView2Settings7, &IID_ICoreWebView2Settings8, &IID_ICoreWebView2Settings9});
    webview->profile = make<Profile>(&profile_vtable, "ICoreWebView2Profile",
                                     {&IID_ICoreWebView2Profile, &IID_ICoreWebView2Profile2, &IID_ICoreWebView2Profile3,
                                      &IID_ICoreWebView2Profile4, &IID_ICoreWebView2Profile5, &IID_ICoreWebView2Profile6,
                                      &IID_ICoreWebView2Profile7, &IID_ICoreWebView2Profile8});
    controller->webview = webview;
    // From here relay.on_line (set in CreateCoreWebView2EnvironmentWithOptions) passes every relay
    // line to this web view too, after dispatch_line has had it, and that includes lines arriving
    // before the host has its controller.
    environment->webview = webview;
    // A client rectangle starts at 0,0, so right and bottom are its width and height: a parent
    // with an 800 by 600 client area makes the line sent below "controller 800 600".
    RECT client{};
    GetClientRect(parent, &client);
    controller->bounds = client;
    controller->view = create_view_window(parent, client);
    SetWindowLongPtrW(controller->view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
    // The handler is called after this method has returned, so it needs a reference of its own
    // until the callback drops it.
    add_ref(done);
    // The key carries no id because an environment asks for just one controller. dispatch_line
    // removes the entry before running it, so the handler is invoked once. The controller is
    // released after Invoke, so a host that wants to keep it must add its own reference while its
    // handler runs.
    waiting["controller-ready"] = [done, controller](const Fields&) mutable {
      done->lpVtbl->Invoke(done, S_OK, reinterpret_cast<ICoreWebView2Controller*>(controller));
      release(controller);
      drop(done);
    };
    relay.send({"controller", std::to_string(client.right - client.left), std::to_string(client.bottom - client.top)});
    return S_OK;
  };
  v.CreateWebResourceResponse = [](I*, IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                   ICoreWebView2WebResourceResponse** out) -> HRESULT {
    UI_THREAD_ONLY();
    if (out == nullptr) return E_POINTER;
    auto* response = make<Response>(&response_vtable, "ICoreWebView2WebResourceResponse",
                                    {&IID_ICoreWebView2WebResourceResponse});
    // The response holds on to the stream and does not read it here, hence the extra reference.
    add_ref(content);
    response->content = content;
    response->status = status;
    response->reason = utf8(reason);
    response->headers = make_response_headers(utf8(headers));
    *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(response);
    return S_OK;
  };
  // finish stores the version from the "environment-ready" line before it hands the environment to
  // the host, so a host cannot ask too early.
  v.get_BrowserVersionString = [](I* self, LPWSTR* out) -> HRESULT {
    return copy_out(self_of<Environment>(self)->version, out);
  };
  v.get_UserDataFolder = [](I* self, LPWSTR* out) -> HRESULT {
    return copy_out(self_of<Environment>(self)->user_data_folder, out);
  };
  v.add_NewBrowserVersionAvailable = [](I*, ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                        EventRegistrationToken* token) -> HRESULT {
    token->value = 0;  // never raised: the stand-in's browser is not updated while it runs
    return S_OK;
  };
  // Takes any token, since the add method stores no handler and there is nothing to remove.
  v.remove_NewBrowserVersionAvailable = [](I*, EventRegistrationToken) -> HRESULT { return S_OK; };
  return v;
}();

}  // namespace standin
