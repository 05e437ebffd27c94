#pragma once
// Every text of the shell that a user, the page or a log reader sees, in one place. They
// are Turkish, the product's language; a new one is Turkish too. Each is fixed: the page,
// the user's scripts and the tests compare them byte for byte, so none changes wording.
// The framework's own texts (the windows it shows itself) are in framework/texts.hpp.
#include <string_view>

namespace quenlix::texts {

// The page's refusal of an "open_login" challenge that is no login token.
inline constexpr std::string_view invalid_request = "Geçersiz istek";

// The line of a start that failed: this, then the failure's description and "\n".
inline constexpr std::string_view failed_start = "Quenlix başlatılamadı: ";

// The push-to-talk watcher's log lines (QUENLIX_PTT_LOG). Fixed format, read by tools and
// tests: an optional value is written Some(<value>) or None, as it has always been.
//   key line:    ptt tus=Some("<escaped key name>") izin=true
//   change line: ptt basili=<true|false> pencere_onde=<Some(true)|Some(false)|None>
inline constexpr std::string_view ptt_key_before = "ptt tus=Some(\"";
inline constexpr std::string_view ptt_key_after = "\") izin=true\n";
inline constexpr std::string_view ptt_pressed = "ptt basili=true";
inline constexpr std::string_view ptt_released = "ptt basili=false";
inline constexpr std::string_view ptt_focus = " pencere_onde=";
inline constexpr std::string_view ptt_focused = "Some(true)";
inline constexpr std::string_view ptt_not_focused = "Some(false)";
inline constexpr std::string_view ptt_focus_unknown = "None";

}  // namespace quenlix::texts
