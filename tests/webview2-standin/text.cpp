// The WebView2 stand-in: text (text.hpp).
#include "text.hpp"

#include <objbase.h>

#include <cstdio>
#include <cstring>

namespace standin {

// Null gives an empty string, the same as empty text, so callers need no check of their own.
std::string utf8(const wchar_t* text) {
  if (text == nullptr) return {};
  // The length -1 makes the count include the closing zero: L"ab" gives 3, hence size - 1
  // characters below.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // 0 means the conversion failed and 1 that the text was empty.
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring utf16(const std::string& text) {
  if (text.empty()) return {};
  // The explicit length leaves the closing zero out of the count and lets zeros inside the text
  // through.
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

HRESULT copy_out(const std::string& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  const std::wstring wide = utf16(text);
  // One more than wide.size(), for the closing zero.
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*out, wide.c_str(), bytes);
  return S_OK;
}

void note(const std::string& text) {
  std::fprintf(stderr, "webview2-standin: %s\n", text.c_str());
  std::fflush(stderr);
}

void misuse(const std::string& text) { note("misuse: " + text); }

std::string base64(const std::string& bytes) {
  static const char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size, because size() - 2 would wrap round for short input.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to unsigned char keep bytes from 0x80 up from being sign-extended into the other
    // bits.
    const unsigned n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += base64_alphabet[(n >> shift) & 63];
  }
  // One byte left over gives two characters and "==", two give three and "=": "M" becomes "TQ==".
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += base64_alphabet[(n >> 18) & 63];
    out += base64_alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? base64_alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace standin
