// Waits (up to the seconds given as second argument) for a message box whose title is
// the first argument, prints its text as "text=...", and dismisses it with OK.
#include <cstdio>
#include <cstdlib>

#include "framework/win32.hpp"

namespace {

BOOL CALLBACK print_static(HWND child, LPARAM) {
  wchar_t name[32];
  GetClassNameW(child, name, 32);
  if (lstrcmpiW(name, L"Static") == 0) {
    wchar_t text[1024];
    if (GetWindowTextW(child, text, 1024) > 0) std::printf("text=%s\n", fw::win32::to_utf8(text).c_str());
  }
  return TRUE;
}

}  // namespace

int main() {
  const auto argv = fw::win32::command_line();
  if (argv.size() < 3) return 2;
  const std::wstring title = fw::win32::to_utf16(argv[1]);
  const ULONGLONG end = GetTickCount64() + std::strtoull(argv[2].c_str(), nullptr, 10) * 1000;
  while (GetTickCount64() < end) {
    if (HWND dialog = FindWindowW(L"#32770", title.c_str())) {
      EnumChildWindows(dialog, print_static, 0);
      std::fflush(stdout);
      SendMessageW(dialog, WM_COMMAND, IDOK, 0);
      return 0;
    }
    Sleep(50);
  }
  return 1;
}
