// The URL record: its serialisation (href), its parts as text, and its origin.
#include "framework/url.hpp"
#include "internal.hpp"

namespace fw::url {

namespace {

std::string serialize_path(const Url::Parts& parts) {
  if (parts.opaque_path) return parts.path.empty() ? std::string() : parts.path[0];
  std::string out;
  for (const auto& segment : parts.path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string serialize(const Url::Parts& parts) {
  std::string out = parts.scheme;
  out.push_back(':');
  if (parts.host) {
    out += "//";
    if (!parts.username.empty() || !parts.password.empty()) {
      out += parts.username;
      if (!parts.password.empty()) out.append(":").append(parts.password);
      out.push_back('@');
    }
    out += *parts.host;
    if (parts.port) out.append(":").append(std::to_string(*parts.port));
  } else if (!parts.opaque_path && parts.path.size() > 1 && parts.path[0].empty()) {
    // Without "/." a path starting "//" would read back as a host.
    out += "/.";
  }
  out += serialize_path(parts);
  if (parts.query) out.append("?").append(*parts.query);
  if (parts.fragment) out.append("#").append(*parts.fragment);
  return out;
}

}  // namespace

Url::Url(Parts parts) : parts_(std::move(parts)), href_(serialize(parts_)) {}

std::string Url::scheme() const { return parts_.scheme; }
std::string Url::username() const { return parts_.username; }
std::string Url::password() const { return parts_.password; }
std::optional<std::string> Url::host() const { return parts_.host; }
std::optional<std::uint16_t> Url::port() const { return parts_.port; }
std::string Url::pathname() const { return serialize_path(parts_); }
std::optional<std::string> Url::query() const { return parts_.query; }
std::optional<std::string> Url::fragment() const { return parts_.fragment; }
bool Url::has_opaque_path() const { return parts_.opaque_path; }
bool Url::is_special() const { return detail::is_special_scheme(parts_.scheme); }

std::string Url::origin() const {
  const std::string& scheme = parts_.scheme;
  if (scheme == "blob") {
    // A blob URL carries the origin of the URL in its path, if that is an HTTP(S) URL.
    auto inner = parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss") {
    std::string out = scheme;
    out.append("://").append(parts_.host.value_or(""));
    if (parts_.port) out.append(":").append(std::to_string(*parts_.port));
    return out;
  }
  // file URLs and every other scheme have an opaque origin.
  return "null";
}

}  // namespace fw::url
