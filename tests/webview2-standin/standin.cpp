// A WebView2Loader.dll for tests whose web view is a page in Chromium. It implements the
// COM objects of the WebView2 SDK's own WebView2.h (its C form: each object fills its
// vtable, every slot it does not implement logs and answers E_NOTIMPL) and speaks the line
// protocol of protocol.md with relay.js, which drives Chromium over the DevTools protocol.
// A reader thread posts each line to a message-only window, so every handler of the host
// runs on the UI thread, from the host's own message loop, as with the real runtime. Each
// part is a file of its own (README.md); this one holds the loader's two exported functions.
//
// QUENLIX_WEBVIEW2_STANDIN names the relay ("127.0.0.1:PORT"); without it no runtime is
// installed. QUENLIX_WEBVIEW2_STANDIN_VERSION is the browser version it reports.
#include <objbase.h>

#include <string>

#include "com_object.hpp"
#include "environment.hpp"
#include "line_protocol.hpp"
#include "text.hpp"

using namespace standin;

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(
    PCWSTR, LPWSTR* version) {
  if (version == nullptr) return E_POINTER;
  *version = nullptr;
  if (environment_variable(L"QUENLIX_WEBVIEW2_STANDIN").empty()) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::string value = environment_variable(L"QUENLIX_WEBVIEW2_STANDIN_VERSION");
  return copy_out(value.empty() ? "131.0.2903.40" : value, version);
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  if (done == nullptr) return E_POINTER;
  if (relay.socket != INVALID_SOCKET) {
    note("a second environment is not offered");
    return E_NOTIMPL;
  }
  std::string arguments;
  if (options != nullptr) {
    LPWSTR text = nullptr;
    if (SUCCEEDED(options->lpVtbl->get_AdditionalBrowserArguments(options, &text)) && text != nullptr) {
      arguments = utf8(text);
      CoTaskMemFree(text);
    }
  }
  if (HRESULT connected = connect_relay(); FAILED(connected)) return connected;
  auto* environment = make<Environment>(&environment_vtable, "ICoreWebView2Environment",
                                        {&IID_ICoreWebView2Environment, &IID_ICoreWebView2Environment2,
                                         &IID_ICoreWebView2Environment3, &IID_ICoreWebView2Environment4,
                                         &IID_ICoreWebView2Environment5, &IID_ICoreWebView2Environment6,
                                         &IID_ICoreWebView2Environment7, &IID_ICoreWebView2Environment8,
                                         &IID_ICoreWebView2Environment9, &IID_ICoreWebView2Environment10,
                                         &IID_ICoreWebView2Environment11, &IID_ICoreWebView2Environment12,
                                         &IID_ICoreWebView2Environment13, &IID_ICoreWebView2Environment14});
  environment->user_data_folder = utf8(user_data_folder);
  relay.on_line = [environment](const Fields& fields) {
    dispatch_line(fields);
    if (environment->webview != nullptr) environment->webview->on_line(fields);
  };
  relay.on_closed = [environment] {
    note("the relay closed its connection");
    if (environment->webview != nullptr) environment->webview->on_line({"process-failed", "browser"});
  };
  add_ref(done);
  auto finish = [done, environment](const Fields& fields) mutable {
    if (fields[0] == "environment-ready") {
      environment->version = fields.size() > 1 ? fields[1] : "";
      done->lpVtbl->Invoke(done, S_OK, reinterpret_cast<ICoreWebView2Environment*>(environment));
    } else {
      note("the browser did not start: " + (fields.size() > 1 ? fields[1] : std::string()));
      done->lpVtbl->Invoke(done, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr);
    }
    drop(done);
    waiting.erase("environment-ready");
    waiting.erase("environment-failed");
  };
  waiting["environment-ready"] = finish;
  waiting["environment-failed"] = finish;
  relay.send({"environment", arguments});
  return S_OK;
}
