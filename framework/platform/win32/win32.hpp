#pragma once
// The Windows platform's services, one source file each. The platform object in
// platform.cpp puts them together; the platform tests use them one by one.
#include <windows.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/platform.hpp"

namespace fw::win32 {

// text.cpp: UTF-8 <-> UTF-16, and the system's description of an error code.
std::wstring to_utf16(std::string_view utf8);
std::string to_utf8(std::wstring_view utf16);
platform::OsError os_error(DWORD code);
platform::OsError last_os_error();
// "<description> (os error <code>)", the form the framework reports OS failures in.
Error to_error(const platform::OsError& error);
// "<description> (0x80070002)": a COM result, with the system's message for it.
Error hresult_error(HRESULT result);

// dpi.cpp
void enable_per_monitor_dpi();
UINT dpi_of(HWND window);
int scale_to_dpi(int logical, UINT dpi);
// Outer size of a window whose client area is `client` logical pixels at `dpi`.
SIZE outer_size_for_client(LogicalSize client, DWORD style, DWORD ex_style, UINT dpi);

// event_loop.cpp: the message loop of the main thread, and tasks posted to it through a
// message-only window.
class EventLoop {
 public:
  // Makes the calling thread the main thread.
  Result<void> start();
  // Runs until the last window has closed (returns at once when none is open).
  void run();
  void dispatch(std::function<void()> task);
  bool on_main_thread() const;
  void window_opened();
  void window_closed();
  // While held, dispatched tasks wait even when messages are pumped (a nested pump
  // waiting for a web view must not run the framework's tasks early).
  void hold_tasks(bool held);

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_tasks();
  void wake();

  DWORD main_thread_ = 0;
  HWND window_ = nullptr;
  int open_windows_ = 0;
  bool held_ = false;
  bool running_ = false;  // a task is running (maybe pumping messages)
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

// key_state.cpp
class KeyState final : public KeyStateReader {
 public:
  void read_keyboard(KeyboardState& out) override;
  void read_buttons(ButtonState& out) override;
};

// url_opener.cpp: the system's default handler for a URL.
std::optional<platform::OsError> open_url(std::string_view url);

// icon.cpp: the default window icon (icon group 32512 of the executable).
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // rows top to bottom, 4 bytes R, G, B, A per pixel
};
inline constexpr int default_icon_resource = 32512;
// Converts an icon to RGBA; the icon and the bitmaps it gave are released either way.
Result<RgbaImage> icon_to_rgba(HICON icon);
// The executable's icon at the large-icon size, or none.
std::optional<RgbaImage> load_default_icon();
HICON icon_from_rgba(const RgbaImage& image);

// single_instance.cpp: a named mutex decides the primary; second starts reach it through a
// named pipe that only the same user can open. Both are named per user and session.
struct InstanceNames {
  std::wstring mutex;
  std::wstring pipe;
};
InstanceNames instance_names(const std::string& identifier, const std::wstring& sid, DWORD session);
// This process's user as a SID string ("S-1-5-21-..."); empty when it cannot be read.
std::wstring user_sid();
// The session of this process (ProcessIdToSessionId).
DWORD current_session();

class SingleInstance final : public platform::SingleInstanceTransport {
 public:
  // `session` is this process's own unless a test plays another session.
  explicit SingleInstance(std::function<void(std::function<void()>)> dispatch, DWORD session = current_session());
  ~SingleInstance() override;
  Result<Role> claim(
      const std::string& identifier, const std::vector<std::string>& argv, const std::string& cwd,
      std::function<void(std::vector<std::string> argv, std::string cwd)> on_second_start) override;

 private:
  void serve(HANDLE first_pipe);

  std::function<void(std::function<void()>)> dispatch_;
  std::function<void(std::vector<std::string>, std::string)> on_second_start_;
  DWORD session_;
  std::wstring pipe_name_;
  HANDLE mutex_ = nullptr;
  HANDLE stop_ = nullptr;
  HANDLE server_ = nullptr;
};

// platform.cpp: the text of the dialog that says the WebView2 runtime is missing, in the
// language of the user interface `language` (GetUserDefaultUILanguage).
std::wstring runtime_missing_text(LANGID language);

// process.cpp: this process's command line and working directory, in UTF-8.
std::vector<std::string> command_line();
std::string current_directory();

}  // namespace fw::win32
