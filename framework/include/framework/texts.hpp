#pragma once
// The framework's own user-visible texts: the words of the windows a platform shows itself
// (the Linux permission prompt, the Windows dialog of a missing web-view runtime). The
// framework names no product, so none of them does. The prompt is English, as WebKit's
// own words are; the dialog speaks the installer's two languages, Turkish on a Turkish
// user interface and English otherwise. A new text follows the window it appears in.
// The shell's texts are in src/texts.hpp.
#include <string_view>

namespace fw::texts {

// The permission prompt: "<site> wants to <question>[, <question> and <question>]", one
// question for each kind asked.
inline constexpr std::string_view prompt_wants = " wants to ";
inline constexpr std::string_view prompt_list = ", ";
inline constexpr std::string_view prompt_last = " and ";
inline constexpr const char* prompt_remembered = "Your answer is remembered for this site.";
inline constexpr const char* prompt_block = "_Block";  // the mnemonics: Alt+B, Alt+A
inline constexpr const char* prompt_allow = "_Allow";
inline constexpr std::string_view ask_microphone = "use your microphone";
inline constexpr std::string_view ask_camera = "use your camera";
inline constexpr std::string_view ask_display_capture = "share your screen";
inline constexpr std::string_view ask_notifications = "show notifications";
inline constexpr std::string_view ask_geolocation = "know your location";
inline constexpr std::string_view ask_clipboard = "read your clipboard";
inline constexpr std::string_view ask_device_info = "see the names of your cameras and microphones";
inline constexpr std::string_view ask_pointer_lock = "hide and hold your mouse pointer";
inline constexpr std::string_view ask_protected_media = "play protected media";
inline constexpr std::string_view ask_storage_access = "use its cookies and site data here";
inline constexpr std::string_view ask_unknown = "use a feature of this computer";

// The dialog of a start without a usable web-view runtime.
inline constexpr const wchar_t* runtime_missing_tr =
    L"Microsoft Edge WebView2 \u00e7al\u0131\u015fma zaman\u0131 eksik. Microsoft'tan kurup "
    L"program\u0131 yeniden ba\u015flat\u0131n.";
inline constexpr const wchar_t* runtime_missing_en =
    L"The Microsoft Edge WebView2 runtime is missing. Install it from Microsoft and start the program again.";

}  // namespace fw::texts
