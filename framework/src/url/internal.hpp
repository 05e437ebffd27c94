#pragma once
// Building blocks shared by the URL parser, the host parser, the form decoder and the
// pattern compiler. Text moves between them as UTF-8 bytes (std::string) or, where the
// algorithms walk code point by code point, as UTF-32 (std::u32string).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.hpp"

namespace fw::url::detail {

// ---- UTF-8 (utf8.cpp) ----

// Decodes bytes the way the Encoding Standard's UTF-8 decoder does: every maximal invalid
// subsequence becomes one U+FFFD, so any byte string yields a valid scalar-value string.
std::u32string utf8_decode(std::string_view bytes);
void append_utf8(std::string& out, char32_t code_point);
std::string utf8_encode(std::u32string_view code_points);

// ---- percent-encoding (percent_encoding.cpp) ----

enum class EncodeSet { c0_control, fragment, query, special_query, path, userinfo };

bool in_encode_set(char32_t code_point, EncodeSet set);
// Appends the code point as UTF-8, percent-encoding each of its bytes when the code point is
// in the set.
void percent_encode_append(std::string& out, char32_t code_point, EncodeSet set);
std::string percent_encode(std::u32string_view code_points, EncodeSet set);
// Percent-decodes bytes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view bytes);

// ---- code point classes ----

inline bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline bool is_ascii_alphanumeric(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
inline char32_t ascii_lower(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 0x20 : c; }
inline int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - '0');
  return static_cast<int>(ascii_lower(c) - 'a') + 10;
}
inline std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

// ---- schemes (schemes.cpp) ----

bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

// ---- hosts (host.cpp, ipv4.cpp, ipv6.cpp, idna_*.cpp) ----

// The host parser. Returns the serialised host: a lower-case ASCII domain, a dotted IPv4
// address, "[...]" for IPv6, or the percent-encoded opaque host when `is_opaque`.
Result<std::string> parse_host(std::u32string_view input, bool is_opaque);

bool is_forbidden_host_code_point(char32_t c);
bool is_forbidden_domain_code_point(char32_t c);
bool ends_in_a_number(std::string_view domain);

Result<std::uint32_t> parse_ipv4(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);

using Ipv6Address = std::array<std::uint16_t, 8>;
Result<Ipv6Address> parse_ipv6(std::u32string_view input);
std::string serialize_ipv6(const Ipv6Address& address);

// UTS #46 ToASCII with the URL Standard's flags, on a domain with a non-ASCII code point.
// Implemented once per build: with ICU, or refusing such domains.
Result<std::string> idna_to_ascii(std::string_view domain_utf8);

// ---- failures ----

// All parse failures read "invalid URL: <what>".
inline Error invalid_url(std::string_view what) { return Error{"invalid URL: " + std::string(what)}; }

}  // namespace fw::url::detail
