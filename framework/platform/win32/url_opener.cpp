#include "framework/win32.hpp"

#include <shellapi.h>

namespace fw::win32 {

std::optional<platform::OsError> open_url(std::string_view url) {
  const std::wstring target = to_utf16(url);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.lpVerb = nullptr;  // the default verb of the URL's handler
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) return std::nullopt;
  return last_os_error();
}

}  // namespace fw::win32
