// Services of the Windows platform that need no second process and no X input.
#include <gtest/gtest.h>
#include <objbase.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win32.hpp"
#include "window.hpp"

namespace fw::win32 {
namespace {

TEST(Text, RoundTripsNonAsciiAndEmpty) {
  for (const std::string& text : std::initializer_list<std::string>{"", "plain", "ba\xC5\x9Flat\xC4\xB1lamad\xC4\xB1", "\xF0\x9F\x8E\xA4 emoji",
                           std::string("nul\0inside", 10)}) {
    EXPECT_EQ(to_utf8(to_utf16(text)), text);
  }
  EXPECT_EQ(to_utf16("\xC3\xBC").size(), 1u);            // one UTF-16 unit
  EXPECT_EQ(to_utf16("\xF0\x9F\x8E\xA4").size(), 2u);    // a surrogate pair
}

TEST(OsError, DescriptionIsOneLineWithTheCode) {
  for (DWORD code : {DWORD{ERROR_FILE_NOT_FOUND}, DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_INVALID_PARAMETER}}) {
    const auto error = os_error(code);
    EXPECT_EQ(error.code, static_cast<std::int64_t>(code));
    ASSERT_FALSE(error.description.empty());
    EXPECT_EQ(error.description.find_first_of("\r\n"), std::string::npos) << error.description;
    EXPECT_EQ(to_error(error).description,
              error.description + " (os error " + std::to_string(code) + ")");
  }
}

TEST(HresultError, IsTheSystemsMessageWithTheCodeInHex) {
  // A Win32 code wrapped in an HRESULT reads like the plain code, but with the HRESULT.
  EXPECT_EQ(hresult_error(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)).description,
            os_error(ERROR_FILE_NOT_FOUND).description + " (0x80070002)");
  EXPECT_EQ(hresult_error(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)).description,
            os_error(ERROR_ACCESS_DENIED).description + " (0x80070005)");
  // A COM code has the system's message where it has one (Wine has none for these).
  for (const HRESULT result : {E_ABORT, E_NOINTERFACE}) {
    const std::string text = hresult_error(result).description;
    char code[16];
    std::snprintf(code, sizeof code, " (0x%08lX)", static_cast<unsigned long>(result));
    EXPECT_TRUE(text.ends_with(code)) << text;
    EXPECT_GT(text.size(), std::strlen(code)) << "no message";
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  }
}

TEST(BrowserArguments, CarryTheEnginesIntentAsItsSwitches) {
  // The shell's main window: no GPU compositing, autoplay without a gesture.
  const std::string shell = to_utf8(browser_arguments({.gpu_compositing = false, .autoplay_without_gesture = true}));
  EXPECT_EQ(shell,
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --disable-gpu-compositing "
            "--disable-gpu-rasterization --autoplay-policy=no-user-gesture-required");
  EXPECT_EQ(shell.size(), 159u);
  EXPECT_EQ(browser_arguments({}), L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection");
}

TEST(Icon, DefaultIconIsTheExecutablesAtTheLargeIconSize) {
  const auto image = load_default_icon();
  ASSERT_TRUE(image.has_value());
  const int size = GetSystemMetrics(SM_CXICON) > 0 ? GetSystemMetrics(SM_CXICON) : 32;
  EXPECT_EQ(image->width, size);
  EXPECT_EQ(image->height, size);
  ASSERT_EQ(image->pixels.size(), static_cast<std::size_t>(size * size * 4));
  // Some pixels are opaque, and the corners of a round icon are transparent.
  bool opaque = false;
  for (std::size_t i = 3; i < image->pixels.size(); i += 4) opaque = opaque || image->pixels[i] == 255;
  EXPECT_TRUE(opaque);
  EXPECT_EQ(image->pixels[3], 0);
}

TEST(Icon, RgbaSurvivesTheRoundTripThroughAnIcon) {
  // Distinct channels and partial alpha catch swapped channels and lost alpha.
  RgbaImage image{4, 2, {}};
  const std::uint8_t colors[][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
                                    {10, 20, 30, 128}, {0, 0, 0, 0},   {200, 100, 50, 255},
                                    {1, 2, 3, 255},    {9, 8, 7, 64}};
  for (const auto& color : colors) image.pixels.insert(image.pixels.end(), color, color + 4);
  HICON icon = icon_from_rgba(image);
  ASSERT_NE(icon, nullptr);
  const auto back = icon_to_rgba(icon);
  ASSERT_TRUE(back) << back.error().description;
  EXPECT_EQ(back->width, 4);
  EXPECT_EQ(back->height, 2);
  // Fully transparent pixels may come back with any colour.
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    if (image.pixels[i + 3] == 0) {
      EXPECT_EQ(back->pixels[i + 3], 0);
      continue;
    }
    for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(back->pixels[i + c], image.pixels[i + c]) << i << "," << c;
  }
}

TEST(Icon, MonochromeIconIsRefused) {
  const BYTE and_mask[32 * 4] = {};
  BYTE xor_mask[32 * 4];
  std::fill(std::begin(xor_mask), std::end(xor_mask), BYTE{0xAA});
  HICON icon = CreateIcon(GetModuleHandleW(nullptr), 32, 32, 1, 1, and_mask, xor_mask);
  ASSERT_NE(icon, nullptr);
  const auto image = icon_to_rgba(icon);
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error().description, "monochrome icons are not supported");
}

TEST(Dpi, OuterSizeGivesTheLogicalClientSizeAtTheWindowsDpi) {
  const DWORD style = WS_OVERLAPPEDWINDOW;
  HWND window = CreateWindowExW(0, L"STATIC", L"dpi", style, CW_USEDEFAULT, CW_USEDEFAULT, 200, 200,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  const UINT dpi = dpi_of(window);
  // scripts/test-windows runs this once more with the display at 150 %.
  if (const char* expected = std::getenv("QUENLIX_EXPECT_DPI")) {
    EXPECT_EQ(dpi, std::strtoul(expected, nullptr, 10));
  }
  for (LogicalSize size : {LogicalSize{1100, 760}, LogicalSize{380, 560}}) {
    const SIZE outer = outer_size_for_client(size, style, 0, dpi);
    SetWindowPos(window, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, scale_to_dpi(size.width, dpi)) << dpi;
    EXPECT_EQ(client.bottom, scale_to_dpi(size.height, dpi)) << dpi;
  }
  DestroyWindow(window);
  EXPECT_EQ(scale_to_dpi(1100, 144), 1650);
  EXPECT_EQ(scale_to_dpi(760, 144), 1140);
}

TEST(EventLoop, RunsTasksFromOtherThreadsOnItsThreadUntilTheLastWindowCloses) {
  EventLoop loop;
  ASSERT_TRUE(loop.start());
  EXPECT_TRUE(loop.on_main_thread());
  loop.window_opened();
  std::vector<int> order;
  std::atomic<bool> worker_saw_main{true};
  std::thread worker([&] {
    worker_saw_main = loop.on_main_thread();
    for (int i = 0; i < 100; ++i) {
      loop.dispatch([&order, &loop, i] {
        EXPECT_TRUE(loop.on_main_thread());
        order.push_back(i);
        if (i == 99) loop.window_closed();
      });
    }
  });
  loop.run();  // returns once the task that closes the last window has run
  worker.join();
  EXPECT_FALSE(worker_saw_main);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

// The shell may show its own message for a URL nobody handles; the test answers it.
void dismiss_dialogs_until(const std::atomic<bool>& done) {
  const DWORD self = GetCurrentProcessId();
  while (!done) {
    HWND dialog = nullptr;
    while ((dialog = FindWindowExW(nullptr, dialog, L"#32770", nullptr)) != nullptr) {
      DWORD owner = 0;
      GetWindowThreadProcessId(dialog, &owner);
      if (owner == self) PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
    Sleep(50);
  }
}

TEST(UrlOpener, UnregisteredSchemeFailsWithTheSystemsText) {
  std::atomic<bool> done{false};
  std::thread dismisser(dismiss_dialogs_until, std::cref(done));
  const auto error = open_url("quenlix-unregistered-scheme:nothing");
  done = true;
  dismisser.join();
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->code, 0);
  EXPECT_EQ(error->description, os_error(static_cast<DWORD>(error->code)).description);
  EXPECT_FALSE(error->description.empty());
  EXPECT_EQ(error->description.find_first_of("\r\n"), std::string::npos);
}

TEST(EventLoop, ATaskThatPumpsMessagesRunsToItsEndBeforeTheNextTask) {
  // Each pump lets the loop's own messages through, as ShellExecuteExW and MessageBoxW do.
  const std::vector<std::pair<const char*, std::function<void()>>> pumps = {
      {"a nested message loop",
       [] {
         MSG message;
         while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
       }},
      {"a message box",
       [] {
         std::atomic<bool> done{false};
         std::thread dismisser([&done] {
           Sleep(300);  // the box's own loop meanwhile dispatches what is queued
           dismiss_dialogs_until(done);
         });
         MessageBoxW(nullptr, L"pumping", L"quenlix task test", MB_OK);
         done = true;
         dismisser.join();
       }},
  };
  for (const auto& [name, pump] : pumps) {
    EventLoop loop;
    ASSERT_TRUE(loop.start());
    loop.window_opened();
    std::vector<std::string> order;
    loop.dispatch([&, pump = pump] {
      order.push_back("first begins");
      loop.dispatch([&] { order.push_back("second"); });
      std::thread([&] { loop.dispatch([&] { order.push_back("third"); }); }).join();
      pump();
      order.push_back("first ends");
      loop.dispatch([&] { loop.window_closed(); });
    });
    loop.run();
    EXPECT_EQ(order, (std::vector<std::string>{"first begins", "first ends", "second", "third"})) << name;
  }
}

TEST(SingleInstance, ObjectsAreNamedPerUserAndSession) {
  const std::wstring sid = L"S-1-5-21-1004336348-1177238915-682003330-1001";
  const InstanceNames names = instance_names("com.quenlix.app", sid, 1);
  EXPECT_EQ(names.mutex, L"Local\\com.quenlix.app-" + sid + L"-1");
  EXPECT_EQ(names.pipe, L"\\\\.\\pipe\\com.quenlix.app-" + sid + L"-1");
  // Another session of the same user, another user, another application: neither object
  // is shared.
  for (const InstanceNames& other : {instance_names("com.quenlix.app", sid, 2),
                                     instance_names("com.quenlix.app", L"S-1-5-21-1004336348-1177238915-682003330-1002", 1),
                                     instance_names("com.quenlix.other", sid, 1)}) {
    EXPECT_NE(other.mutex, names.mutex);
    EXPECT_NE(other.pipe, names.pipe);
  }
}

// A running instance that reads the start and closes its end without answering (it
// refused the start, or is ending) has not taken it: the second start must not report it
// handed over. It may or may not have sent its process id first.
TEST(SingleInstance, AStartTheRunningInstanceClosesOnUntakenIsNotHandedOver) {
  const std::string identifier = "com.quenlix.test.untaken";
  const DWORD session = 0x51;  // a session no other test plays
  for (const bool sends_pid : {true, false}) {
    const InstanceNames names = instance_names(identifier, user_sid(), session);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, names.mutex.c_str());
    ASSERT_NE(mutex, nullptr);
    HANDLE pipe = CreateNamedPipeW(names.pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                                   1, 64 * 1024, 64 * 1024, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    std::thread primary([pipe, sends_pid] {
      if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
      DWORD done = 0;
      if (sends_pid) {
        const std::uint8_t pid[4] = {1, 0, 0, 0};
        WriteFile(pipe, pid, 4, &done, nullptr);
      }
      std::uint8_t length[4];
      if (!ReadFile(pipe, length, 4, &done, nullptr) || done != 4) return;
      std::vector<std::uint8_t> body(length[0] | length[1] << 8 | length[2] << 16);
      for (std::size_t read = 0; read < body.size(); read += done) {
        if (!ReadFile(pipe, body.data() + read, static_cast<DWORD>(body.size() - read), &done, nullptr)) break;
      }
      DisconnectNamedPipe(pipe);
    });
    SingleInstance second([](std::function<void()> task) { task(); }, session);
    const auto role = second.claim(identifier, {"quenlix.exe", "quenlix://auth?code=1"}, "C:\\", [](auto, auto) {});
    primary.join();
    CloseHandle(pipe);
    CloseHandle(mutex);
    EXPECT_FALSE(role) << "process id sent first: " << sends_pid;
  }
}

// A start may connect to a pipe instance before the running instance listens on it, write
// its whole message and close its end: it gave up waiting for a running instance that was
// stopped, or busy with another start. It was handed over, so the running instance takes it.
// Here the running instance is busy with a start that connected and says nothing; the
// next start comes and goes on the instance made meanwhile.
TEST(SingleInstance, AStartWrittenAndClosedBeforeTheRunningInstanceListensIsTaken) {
  const std::string identifier = "com.quenlix.test.gone";
  const DWORD session = 0x52;  // a session no other test plays
  std::mutex mutex;
  std::condition_variable taken_changed;
  std::vector<std::vector<std::string>> taken;
  SingleInstance primary(
      [&](std::function<void()> task) {
        std::lock_guard<std::mutex> lock(mutex);
        task();
        taken_changed.notify_all();
      },
      session);
  const auto role = primary.claim(identifier, {"quenlix.exe"}, "C:\\",
                                  [&](std::vector<std::string> argv, std::string) { taken.push_back(argv); });
  ASSERT_TRUE(role);
  ASSERT_EQ(*role, SingleInstance::Role::primary);

  const std::wstring pipe_name = instance_names(identifier, user_sid(), session).pipe;
  const auto connect = [&pipe_name] {
    for (int attempt = 0; attempt < 500; ++attempt) {
      HANDLE pipe = CreateFileW(pipe_name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (pipe != INVALID_HANDLE_VALUE) return pipe;
      if (GetLastError() == ERROR_PIPE_BUSY) {
        WaitNamedPipeW(pipe_name.c_str(), 20);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    return INVALID_HANDLE_VALUE;
  };
  HANDLE silent = connect();
  ASSERT_NE(silent, INVALID_HANDLE_VALUE);
  HANDLE gone = connect();
  ASSERT_NE(gone, INVALID_HANDLE_VALUE);
  std::string message;
  const std::string body = platform::encode_texts({"quenlix.exe", "quenlix://auth?code=gone", "C:\\"});
  platform::append_length(message, body.size());
  message += body;
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(gone, message.data(), static_cast<DWORD>(message.size()), &written, nullptr));
  ASSERT_EQ(written, message.size());
  CloseHandle(gone);
  CloseHandle(silent);  // the running instance is free for the next pipe instance

  std::unique_lock<std::mutex> lock(mutex);
  EXPECT_TRUE(taken_changed.wait_for(lock, std::chrono::seconds(20), [&] { return !taken.empty(); }))
      << "the start written and closed before the running instance listened was lost";
  if (!taken.empty()) {
    EXPECT_EQ(taken.front(), (std::vector<std::string>{"quenlix.exe", "quenlix://auth?code=gone"}));
  }
}

TEST(RuntimeMissingDialog, SpeaksTurkishOnATurkishUserInterfaceAndEnglishOtherwise) {
  const std::wstring english =
      L"The Microsoft Edge WebView2 runtime is missing. Install it from Microsoft and start the program again.";
  const std::wstring turkish =
      L"Microsoft Edge WebView2 \u00e7al\u0131\u015fma zaman\u0131 eksik. Microsoft'tan kurup "
      L"program\u0131 yeniden ba\u015flat\u0131n.";
  const std::pair<LANGID, const std::wstring*> cases[] = {
      {MAKELANGID(LANG_TURKISH, SUBLANG_TURKISH_TURKEY), &turkish},
      {MAKELANGID(LANG_TURKISH, SUBLANG_NEUTRAL), &turkish},
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), &english},
      {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK), &english},
      {MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), &english},
      {MAKELANGID(LANG_AZERI, SUBLANG_AZERI_LATIN), &english},
      {LANG_NEUTRAL, &english},
  };
  for (const auto& [language, text] : cases) EXPECT_EQ(runtime_missing_text(language), *text) << language;
}

// The window's creation against the stand-in loader beside this program.
class WindowCreation : public ::testing::Test {
 protected:
  struct NoHost final : platform::WebViewHost {
    void on_message(std::string_view, std::unique_ptr<platform::MessageReply>) override {}
    void on_document_started() override {}
    void on_closed() override {}
    void on_failed(const Error&) override {}
  };

  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ASSERT_TRUE(loop_.start());
  }
  void TearDown() override {
    // A failed creation closes its window, which posts the loop's quit: not for the next test.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  Result<std::unique_ptr<Window>> create(const wchar_t* mode, std::chrono::milliseconds within) {
    SetEnvironmentVariableW(L"QUENLIX_FAKE_WEBVIEW2", mode);
    WebViewSetup setup;
    setup.user_data_folder = L"C:\\data\\quenlix";
    setup.browser_arguments = L"--flag=\u00e9t\u00e9 --other";
    setup.start_url = "https://quenlix.localhost/index.html";
    setup.host = std::make_shared<NoHost>();
    setup.ready_within = within;
    WindowSettings settings;
    settings.title = "Quenlix";
    return Window::create(loop_, settings, std::move(setup), nullptr, window_class_name(settings.title));
  }

  // Whether this process still has a window of that class (another test process may).
  static bool own_window_left() {
    HWND window = nullptr;
    while ((window = FindWindowExW(nullptr, window, L"QuenlixWindow", nullptr)) != nullptr) {
      DWORD owner = 0;
      GetWindowThreadProcessId(window, &owner);
      if (owner == GetCurrentProcessId()) return true;
    }
    return false;
  }

  // The SDK header's own target version, read from the header.
  static std::wstring sdk_target_version() {
    std::ifstream header(QUENLIX_WEBVIEW2_OPTIONS_HEADER);
    const std::string key = "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"";
    for (std::string line; std::getline(header, line);) {
      if (line.rfind(key, 0) == 0) return to_utf16(line.substr(key.size(), line.find('"', key.size()) - key.size()));
    }
    return L"<not in the header>";
  }

  static std::wstring seen_by_loader() {
    using Seen = const wchar_t*(__cdecl*)();
    auto seen = reinterpret_cast<Seen>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"WebView2Loader.dll"), "FakeWebView2Seen")));
    return seen != nullptr ? seen() : L"<no stand-in loader>";
  }

  EventLoop loop_;
};

TEST_F(WindowCreation, FailedEnvironmentFailsTheWindowAfterTheLoaderReadOurOptions) {
  auto installed = webview_runtime_installed();
  ASSERT_TRUE(installed) << installed.error().description;
  EXPECT_TRUE(*installed);

  const auto window = create(L"fails", std::chrono::seconds(60));
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error().description, "creating the web view environment: " + hresult_error(E_ABORT).description);
  EXPECT_FALSE(own_window_left());
  // Every string getter gives a real string ("" for an unset language), freed by the loader;
  // the target is the SDK's.
  EXPECT_EQ(seen_by_loader(),
            L"folder=C:\\data\\quenlix;arguments=--flag=\u00e9t\u00e9 --other;language=;"
            L"target=" + sdk_target_version() + L";sso=off;identity=same;missing=refused;");
}

TEST_F(WindowCreation, RuntimeThatNeverAnswersFailsTheStartAtTheBound) {
  const auto window = create(L"silent", std::chrono::milliseconds(300));
  ASSERT_FALSE(window);
  EXPECT_EQ(window.error().description, "the web view was not ready after 300 ms");
  EXPECT_FALSE(own_window_left());
}

}  // namespace
}  // namespace fw::win32
