#pragma once
// The one built-in address of the Quenlix service and what is derived from it.
#include <optional>
#include <string>
#include <string_view>

namespace quenlix {

// The service's HTTPS origin with its trailing "/", fixed when the shell is built.
std::string_view service_origin();

// The host part of the service origin as the URL parser gives it; none if the built-in
// origin does not parse.
const std::optional<std::string>& service_host();

// Whether an address is a page of the service: the URL pattern of the origin followed by
// "*" (https, the service host, any path, query and fragment) that the page capability uses.
bool is_service_page(std::string_view url);

}  // namespace quenlix
