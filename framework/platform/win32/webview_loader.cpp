// WebView2Loader.dll and the environment options it is given.
#include "webview_loader.hpp"

#include "webview.hpp"

namespace fw::win32 {
namespace {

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

}  // namespace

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

ComPtr<ICoreWebView2EnvironmentOptions> environment_options(std::wstring browser_arguments) {
  ComPtr<ICoreWebView2EnvironmentOptions> options;
  options.Attach(new EnvironmentOptions(std::move(browser_arguments)));
  return options;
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

}  // namespace fw::win32
