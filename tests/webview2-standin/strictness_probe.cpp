// A host that does what the WebView2 runtime does not allow, to show that the stand-in
// beside it is no friendlier: its handler of a page's first message runs a message loop
// of its own (the second message must wait until it returns) and keeps the event
// arguments past its return (their use must be refused), and so do its handler of a key
// on the view. Prints one line per finding:
//   order first-begins first-ends second     (the handlers' order)
//   source <the first message's Source>
//   kept <HRESULT of get_Source on the kept arguments, hex>
//   kept-key <HRESULT of get_VirtualKey on the kept key's arguments, hex>
// and ends with 0 once both messages came, 1 otherwise. QUENLIX_WEBVIEW2_STANDIN names the
// relay, as for quenlix.exe.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "WebView2.h"

#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace {

template <class Interface, class... Args>
class Handler final : public Interface {
 public:
  explicit Handler(std::function<HRESULT(Args...)> function) : function_(std::move(function)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The probe's handlers live as long as the probe.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  std::function<HRESULT(Args...)> function_;
};

std::string utf8(const wchar_t* text) {
  if (text == nullptr) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// Runs the thread's messages until `done` or `timeout_ms`.
void pump_until(const std::function<bool()>& done, DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  while (!done() && GetTickCount() - start < timeout_ms) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring loader_path(path);
  loader_path = loader_path.substr(0, loader_path.find_last_of(L"\\/") + 1) + L"WebView2Loader.dll";
  HMODULE loader = LoadLibraryW(loader_path.c_str());
  using Create = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                          ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  auto create = loader ? reinterpret_cast<Create>(reinterpret_cast<void*>(
                             GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")))
                       : nullptr;
  if (create == nullptr) {
    std::fprintf(stderr, "no stand-in loader beside the probe\n");
    return 1;
  }
  HWND window = CreateWindowExW(0, L"STATIC", L"stand-in strictness probe", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);

  ICoreWebView2Controller* controller = nullptr;
  ICoreWebView2* webview = nullptr;
  std::vector<std::string> order;
  std::string first_source;
  ICoreWebView2WebMessageReceivedEventArgs* kept = nullptr;
  ICoreWebView2AcceleratorKeyPressedEventArgs* kept_key = nullptr;

  auto* on_key = new Handler<ICoreWebView2AcceleratorKeyPressedEventHandler, ICoreWebView2Controller*,
                             ICoreWebView2AcceleratorKeyPressedEventArgs*>(
      [&](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) -> HRESULT {
        if (kept_key == nullptr) {
          args->AddRef();
          kept_key = args;
        }
        return S_OK;
      });

  auto* on_message = new Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                 ICoreWebView2WebMessageReceivedEventArgs*>(
      [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) -> HRESULT {
        LPWSTR text = nullptr;
        args->TryGetWebMessageAsString(&text);
        const std::string message = utf8(text);
        CoTaskMemFree(text);
        if (message != "first") {
          order.push_back(message);
          return S_OK;
        }
        order.push_back("first-begins");
        LPWSTR source = nullptr;
        args->get_Source(&source);
        first_source = utf8(source);
        CoTaskMemFree(source);
        args->AddRef();
        kept = args;
        // Long enough for the second message to reach this thread's queue.
        pump_until([] { return false; }, 1500);
        order.push_back("first-ends");
        return S_OK;
      });
  auto* on_controller = new Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                                    ICoreWebView2Controller*>([&](HRESULT result, ICoreWebView2Controller* created) {
    if (FAILED(result) || created == nullptr) return S_OK;
    controller = created;
    controller->AddRef();
    controller->get_CoreWebView2(&webview);
    EventRegistrationToken token{};
    webview->add_WebMessageReceived(on_message, &token);
    controller->add_AcceleratorKeyPressed(on_key, &token);
    // The page posts twice as it loads.
    webview->Navigate(
        L"data:text/html,<p>probe</p><script>chrome.webview.postMessage('first');"
        L"chrome.webview.postMessage('second');</script>");
    return S_OK;
  });
  auto* on_environment = new Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                                     ICoreWebView2Environment*>([&](HRESULT result, ICoreWebView2Environment* created) {
    if (FAILED(result) || created == nullptr) {
      std::fprintf(stderr, "no environment: 0x%08lX\n", static_cast<unsigned long>(result));
      return S_OK;
    }
    return created->CreateCoreWebView2Controller(window, on_controller);
  });
  wchar_t data[MAX_PATH];
  GetTempPathW(MAX_PATH, data);
  if (FAILED(create(nullptr, data, nullptr, on_environment))) return 1;
  pump_until([&] { return order.size() >= 3; }, 60000);

  std::string line = "order";
  for (const auto& step : order) line += " " + step;
  std::printf("%s\nsource %s\n", line.c_str(), first_source.c_str());
  if (kept != nullptr) {
    LPWSTR source = nullptr;
    const HRESULT result = kept->get_Source(&source);
    if (SUCCEEDED(result)) CoTaskMemFree(source);
    std::printf("kept 0x%08lX\n", static_cast<unsigned long>(result));
    kept->Release();
  }
  if (controller != nullptr) {
    // F6 (no browser action) on the view's window, which has the focus after MoveFocus.
    controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    if (HWND view = GetFocus(); view != nullptr) SendMessageW(view, WM_KEYDOWN, VK_F6, 0x00400001);
  }
  if (kept_key != nullptr) {
    UINT key = 0;
    std::printf("kept-key 0x%08lX\n", static_cast<unsigned long>(kept_key->get_VirtualKey(&key)));
    kept_key->Release();
  }
  std::fflush(stdout);
  if (controller != nullptr) controller->Close();
  return order.size() >= 3 ? 0 : 1;
}
