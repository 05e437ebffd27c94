#include "shell/web_rules.hpp"

#include "framework/url.hpp"
#include "shell/service.hpp"

namespace quenlix {

bool allow_navigation(const fw::NavigationRequest& request) {
  auto target = fw::url::parse(request.url);
  if (!target) return false;
  const auto host = target->host();
  return host.has_value() && service_host().has_value() && *host == *service_host();
}

fw::PermissionAnswer answer_permission_request(const fw::PermissionRequest& request) {
  if (request.kind != fw::PermissionKind::microphone) return fw::PermissionAnswer::default_handling;
  // Without word from the engine on which document asked, the top-level document answers
  // for it: a frame can only ask when the page lets it.
  const std::string& asker = request.requesting_url.empty() ? request.top_level_url : request.requesting_url;
  return is_service_page(asker) ? fw::PermissionAnswer::allow : fw::PermissionAnswer::default_handling;
}

}  // namespace quenlix
