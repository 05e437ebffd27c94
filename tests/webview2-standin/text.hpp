#pragma once
// The WebView2 stand-in: text: UTF-8 and UTF-16, strings handed to the host, the log and its
// misuse lines, base64.
#include <windows.h>

#include <string>

namespace standin {

std::string utf8(const wchar_t* text);
std::wstring utf16(const std::string& text);
// A copy the host owns and frees with CoTaskMemFree, as the runtime hands out strings.
HRESULT copy_out(const std::string& text, LPWSTR* out);

// "webview2-standin: TEXT" on the exe's standard error.
void note(const std::string& text);
// A use of WebView2 that the runtime does not allow: the end-to-end tests fail on it.
void misuse(const std::string& text);

std::string base64(const std::string& bytes);

}  // namespace standin
