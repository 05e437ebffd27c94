// The Windows platform: Win32 windows with WebView2, GetAsyncKeyState, a named mutex and
// pipe for the single instance, and ShellExecuteExW for URLs.
#include "win32.hpp"

#include <fcntl.h>
#include <io.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstdio>

#include "framework/texts.hpp"
#include "window.hpp"

namespace fw::win32 {
namespace {

std::wstring local_app_data() {
  wchar_t* path = nullptr;
  std::wstring out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path))) out = path;
  CoTaskMemFree(path);
  return out;
}

class Platform final : public platform::Platform {
 public:
  Platform() : single_instance_([this](std::function<void()> task) { loop_.dispatch(std::move(task)); }) {}

  ~Platform() override {
    if (icon_ != nullptr) DestroyIcon(icon_);
  }

  Result<void> initialize(const Config& config) override {
    // Our lines on standard error end in "\n" alone.
    _setmode(_fileno(stderr), _O_BINARY);
    enable_per_monitor_dpi();
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) return hresult_error(com);
    if (auto started = loop_.start(); !started) return started;
    product_name_ = config.product_name;
    identifier_ = config.identifier;
    if (auto image = load_default_icon()) icon_ = icon_from_rgba(*image);
    return {};
  }

  platform::Transport transport() override { return platform::Transport::webview2; }
  std::vector<std::string> argv() override { return command_line(); }
  std::string cwd() override { return current_directory(); }

  Result<std::unique_ptr<platform::NativeWindow>> create_window(
      const WindowSettings& settings, const platform::PageSetup& page,
      std::shared_ptr<platform::WebViewHost> host) override {
    auto installed = webview_runtime_installed();
    if (!installed) return runtime_missing(installed.error());
    if (!*installed) return runtime_missing(Error{"the Microsoft Edge WebView2 runtime is not installed"});

    WebViewSetup setup;
    const std::wstring data = local_app_data();
    if (data.empty()) return Error{"the local application data folder is unknown"};
    setup.user_data_folder = data + L"\\" + to_utf16(identifier_);
    setup.browser_arguments = browser_arguments(settings.engine);
    setup.color_scheme = settings.color_scheme;
    setup.page = page;
    setup.start_url = page.address(settings.url);
    setup.navigation_rule = settings.navigation_rule;
    setup.permission_rule = settings.permission_rule;
    setup.browser_keys_rule = settings.browser_keys_rule;
    setup.host = std::move(host);
    auto no_usable_runtime = std::make_shared<bool>(false);
    setup.no_usable_runtime = [no_usable_runtime] { *no_usable_runtime = true; };

    auto window = Window::create(loop_, settings, std::move(setup), icon_, window_class_name(product_name_));
    if (!window) return *no_usable_runtime ? runtime_missing(window.error()) : window.error();
    return std::unique_ptr<platform::NativeWindow>(std::move(window).value());
  }

  void run() override { loop_.run(); }
  void dispatch(std::function<void()> task) override { loop_.dispatch(std::move(task)); }
  bool on_main_thread() override { return loop_.on_main_thread(); }
  KeyStateReader& key_state() override { return key_state_; }
  std::optional<platform::OsError> open_url(std::string_view url) override {
    return win32::open_url(url);
  }
  platform::SingleInstanceTransport& single_instance() override { return single_instance_; }

 private:
  // Tells the user that there is no runtime to show the window with (a start from the
  // Start menu has no other way to see why it failed); the start then fails with `error`.
  Error runtime_missing(Error error) {
    const std::wstring title = to_utf16(product_name_.empty() ? "Error" : product_name_);
    // A window that failed to get its web view has closed, and the last window closing posts
    // WM_QUIT: a message box's loop that meets it ends at once, before it is ever shown. The
    // quit waits until the user has read the box.
    MSG quit{};
    const bool quitting = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    MessageBoxW(nullptr, runtime_missing_text(GetUserDefaultUILanguage()).c_str(), title.c_str(),
                MB_OK | MB_ICONERROR);
    if (quitting) PostQuitMessage(static_cast<int>(quit.wParam));
    return error;
  }

  EventLoop loop_;
  KeyState key_state_;
  SingleInstance single_instance_;
  std::string product_name_;
  std::string identifier_;
  HICON icon_ = nullptr;
};

}  // namespace

// The installer's two languages: Turkish on a Turkish user interface, English otherwise.
std::wstring runtime_missing_text(LANGID language) {
  return PRIMARYLANGID(language) == LANG_TURKISH ? texts::runtime_missing_tr : texts::runtime_missing_en;
}

}  // namespace fw::win32

namespace fw::platform {

std::shared_ptr<Platform> make_default() { return std::make_shared<win32::Platform>(); }

}  // namespace fw::platform
