#pragma once
// The main window's rules for top-level navigations and permission requests.
#include "framework/window.hpp"

namespace quenlix {

// True exactly when the target's host equals the service host byte for byte; scheme,
// port, user information, path, query and fragment do not matter. Subdomains, host-less
// and unparsable targets are refused.
bool allow_navigation(const fw::NavigationRequest& request);

// The microphone is granted to pages of the service and left to the engine's own handling
// otherwise; every other kind is left to the engine. Never denies.
fw::PermissionAnswer answer_permission_request(const fw::PermissionRequest& request);

}  // namespace quenlix
