#include "shell/service.hpp"

#include "framework/url.hpp"

namespace quenlix {

const std::optional<std::string>& service_host() {
  static const std::optional<std::string> host = []() -> std::optional<std::string> {
    auto origin = fw::url::parse(service_origin());
    if (!origin) return std::nullopt;
    return origin->host();
  }();
  return host;
}

bool is_service_page(std::string_view url) {
  static const std::optional<fw::url::UrlPattern> pattern = []() -> std::optional<fw::url::UrlPattern> {
    auto compiled = fw::url::UrlPattern::compile(std::string(service_origin()) + "*");
    if (!compiled) return std::nullopt;
    return std::move(compiled).value();
  }();
  return pattern.has_value() && pattern->test(url);
}

}  // namespace quenlix
