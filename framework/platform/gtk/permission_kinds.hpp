#pragma once
// Every kind of permission WebKitGTK asks about, in one table: the rule's kind, the name the
// user's answer is kept under, the name the Permissions API (navigator.permissions.query)
// asks by, and the prompt's words for it. The prompt's other words are here too.
#include <string_view>

#include "framework/window.hpp"

namespace fw::gtk {

struct PermissionKindInfo {
  std::string_view name;      // as kept in the answers file; empty: never kept
  PermissionKind rule_kind;
  std::string_view query;     // the Permissions API's name; empty: not one of its names
  std::string_view question;  // "<site> wants to <question>"
};

inline constexpr PermissionKindInfo permission_kinds[] = {
    {"microphone", PermissionKind::microphone, "microphone", "use your microphone"},
    {"camera", PermissionKind::camera, "camera", "use your camera"},
    {"display-capture", PermissionKind::other, "display-capture", "share your screen"},
    {"notifications", PermissionKind::notifications, "notifications", "show notifications"},
    {"geolocation", PermissionKind::geolocation, "geolocation", "know your location"},
    {"clipboard", PermissionKind::other, "clipboard-read", "read your clipboard"},
    // Never asked on its own: follows the camera and microphone answers, as in browsers.
    {"device-info", PermissionKind::other, "", "see the names of your cameras and microphones"},
    {"pointer-lock", PermissionKind::other, "", "hide and hold your mouse pointer"},
    {"protected-media", PermissionKind::other, "", "play protected media"},
    {"storage-access", PermissionKind::other, "", "use its cookies and site data here"},
    // A kind a newer engine adds: asked about each time, never kept.
    {"", PermissionKind::other, "", "use a feature of this computer"},
};

// The prompt's words: "<site> wants to <question>[, <question> and <question>]".
inline constexpr std::string_view prompt_wants = " wants to ";
inline constexpr std::string_view prompt_list = ", ";
inline constexpr std::string_view prompt_last = " and ";
inline constexpr const char* prompt_remembered = "Your answer is remembered for this site.";
inline constexpr const char* prompt_block = "_Block";  // the mnemonics: Alt+B, Alt+A
inline constexpr const char* prompt_allow = "_Allow";

}  // namespace fw::gtk
