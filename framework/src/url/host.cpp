// The host parser: IPv6 literals, opaque hosts of non-special URLs, and domains (through
// domain-to-ASCII) that may turn out to be IPv4 addresses.
#include <algorithm>

#include "internal.hpp"

namespace fw::url::detail {

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

Result<std::string> domain_to_ascii(std::string_view domain) {
  // Not strict: an ASCII domain is only lower-cased, whatever UTS #46 would say of it, even
  // of an "xn--" label whose punycode is invalid. The web has always parsed such hosts.
  if (is_ascii(domain)) return ascii_lowercase(domain);
  auto result = idna_to_ascii(domain);
  if (!result) return result;
  if (result->empty()) return invalid_url("empty host after IDNA processing");
  return result;
}

Result<std::string> parse_opaque_host(std::u32string_view input) {
  if (std::any_of(input.begin(), input.end(), is_forbidden_host_code_point)) {
    return invalid_url("forbidden host code point");
  }
  return percent_encode(input, EncodeSet::c0_control);
}

}  // namespace

bool is_forbidden_host_code_point(char32_t c) {
  switch (c) {
    case 0x00: case 0x09: case 0x0A: case 0x0D: case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

Result<std::string> parse_host(std::u32string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return invalid_url("unclosed IPv6 address");
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return address.error();
    std::string host = "[";
    host.append(serialize_ipv6(*address)).push_back(']');
    return host;
  }
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return invalid_url("host missing");

  const std::string domain = utf8_encode(utf8_decode(percent_decode(utf8_encode(input))));
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return ascii_domain;
  if (std::any_of(ascii_domain->begin(), ascii_domain->end(),
                  [](char c) { return is_forbidden_domain_code_point(static_cast<unsigned char>(c)); })) {
    return invalid_url("forbidden domain code point");
  }
  if (ends_in_a_number(*ascii_domain)) {
    auto address = parse_ipv4(*ascii_domain);
    if (!address) return address.error();
    return serialize_ipv4(*address);
  }
  return ascii_domain;
}

}  // namespace fw::url::detail
