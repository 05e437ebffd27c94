#pragma once
// Every kind of permission WebKitGTK asks about, in one table: the rule's kind, the name the
// user's answer is kept under, the name the Permissions API (navigator.permissions.query)
// asks by, and the prompt's words for it (in framework/texts.hpp, with its other words).
#include <string_view>

#include "framework/texts.hpp"
#include "framework/window.hpp"

namespace fw::gtk {

struct PermissionKindInfo {
  std::string_view name;      // as kept in the answers file; empty: never kept
  PermissionKind rule_kind;
  std::string_view query;     // the Permissions API's name; empty: not one of its names
  std::string_view question;  // "<site> wants to <question>"
};

inline constexpr PermissionKindInfo permission_kinds[] = {
    {"microphone", PermissionKind::microphone, "microphone", texts::ask_microphone},
    {"camera", PermissionKind::camera, "camera", texts::ask_camera},
    {"display-capture", PermissionKind::other, "display-capture", texts::ask_display_capture},
    {"notifications", PermissionKind::notifications, "notifications", texts::ask_notifications},
    {"geolocation", PermissionKind::geolocation, "geolocation", texts::ask_geolocation},
    {"clipboard", PermissionKind::other, "clipboard-read", texts::ask_clipboard},
    // Never asked on its own: follows the camera and microphone answers, as in browsers.
    {"device-info", PermissionKind::other, "", texts::ask_device_info},
    {"pointer-lock", PermissionKind::other, "", texts::ask_pointer_lock},
    {"protected-media", PermissionKind::other, "", texts::ask_protected_media},
    {"storage-access", PermissionKind::other, "", texts::ask_storage_access},
    // A kind a newer engine adds: asked about each time, never kept.
    {"", PermissionKind::other, "", texts::ask_unknown},
};

}  // namespace fw::gtk
