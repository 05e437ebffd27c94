// Waits (up to the seconds given as second argument) for a dialog whose title is the first
// argument (or, when it ends in "*", starts with the text before it), prints its texts as
// "text=..." and its buttons and check boxes as "button=<enabled|disabled> <shown|hidden>
// <checked|unchecked> <text>", and dismisses it with OK. A third argument "keep" leaves the dialog as it is (a
// wizard's page is read, not answered); "click=<text>" first clicks the button (or check
// box) of that text, then answers OK.
#include <cstdio>
#include <cstdlib>

#include "win32.hpp"

namespace {

BOOL CALLBACK print_static(HWND child, LPARAM) {
  wchar_t name[32];
  GetClassNameW(child, name, 32);
  if (lstrcmpiW(name, L"Static") == 0) {
    wchar_t text[1024];
    if (GetWindowTextW(child, text, 1024) > 0) std::printf("text=%s\n", fw::win32::to_utf8(text).c_str());
  } else if (lstrcmpiW(name, L"Button") == 0) {
    wchar_t text[256];
    GetWindowTextW(child, text, 256);
    std::printf("button=%s %s %s %s\n", IsWindowEnabled(child) ? "enabled" : "disabled",
                IsWindowVisible(child) ? "shown" : "hidden",
                SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED ? "checked" : "unchecked",
                fw::win32::to_utf8(text).c_str());
  }
  return TRUE;
}

struct Click {
  std::wstring text;
  bool clicked = false;
};

BOOL CALLBACK click_button(HWND child, LPARAM param) {
  auto& click = *reinterpret_cast<Click*>(param);
  wchar_t name[32];
  wchar_t text[256];
  GetClassNameW(child, name, 32);
  const int length = GetWindowTextW(child, text, 256);
  if (lstrcmpiW(name, L"Button") == 0 && click.text == std::wstring(text, static_cast<std::size_t>(length))) {
    SendMessageW(child, BM_CLICK, 0, 0);
    click.clicked = true;
    return FALSE;
  }
  return TRUE;
}

struct Search {
  std::wstring title;
  bool prefix = false;
  HWND found = nullptr;
};

BOOL CALLBACK match_dialog(HWND window, LPARAM param) {
  auto& search = *reinterpret_cast<Search*>(param);
  wchar_t name[32];
  wchar_t text[256];
  GetClassNameW(window, name, 32);
  const int length = GetWindowTextW(window, text, 256);
  const std::wstring title(text, static_cast<std::size_t>(length));
  // A dialog is made hidden, filled and then shown: until it is shown its texts may not be
  // there yet.
  if (lstrcmpW(name, L"#32770") == 0 && IsWindowVisible(window) &&
      (search.prefix ? title.rfind(search.title, 0) == 0 : title == search.title)) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int main() {
  const auto argv = fw::win32::command_line();
  if (argv.size() < 3) return 2;
  Search search;
  search.title = fw::win32::to_utf16(argv[1]);
  search.prefix = !search.title.empty() && search.title.back() == L'*';
  if (search.prefix) search.title.pop_back();
  bool missed_click = false;
  const ULONGLONG end = GetTickCount64() + std::strtoull(argv[2].c_str(), nullptr, 10) * 1000;
  while (GetTickCount64() < end) {
    search.found = nullptr;
    EnumWindows(match_dialog, reinterpret_cast<LPARAM>(&search));
    if (HWND dialog = search.found) {
      const std::string action = argv.size() < 4 ? "" : argv[3];
      if (action.rfind("click=", 0) == 0) {
        // A wizard shows its frame before its page's controls exist: until the control is
        // there, look again rather than give up on a half-built dialog.
        Click click;
        click.text = fw::win32::to_utf16(action.substr(6));
        EnumChildWindows(dialog, click_button, reinterpret_cast<LPARAM>(&click));
        if (!click.clicked) {
          missed_click = true;
          Sleep(50);
          continue;
        }
      }
      EnumChildWindows(dialog, print_static, 0);
      std::fflush(stdout);
      if (action == "keep") return 0;
      SendMessageW(dialog, WM_COMMAND, IDOK, 0);
      return 0;
    }
    Sleep(50);
  }
  return missed_click ? 3 : 1;
}
