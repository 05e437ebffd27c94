#pragma once
// URLs as the WHATWG URL Standard parses and serialises them, the
// application/x-www-form-urlencoded parser, and URL pattern matching for
// patterns made of fixed text and `*` wildcards.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/result.hpp"

namespace fw::url {

class Url {
 public:
  // Serialisation ("href").
  const std::string& href() const { return href_; }
  // Scheme without ":" (lower case), e.g. "https".
  std::string scheme() const;
  std::string username() const;
  std::string password() const;
  // The serialised host (domain in ASCII lower case for special schemes, "[v6]" for IPv6,
  // the opaque host as written otherwise); absent when the URL has no host. An empty
  // host ("file:///x") is present and empty.
  std::optional<std::string> host() const;
  std::optional<std::uint16_t> port() const;
  // Path serialisation ("/a/b", or the opaque path).
  std::string pathname() const;
  // Query without the leading "?"; absent when the URL has none ("?" alone gives "").
  std::optional<std::string> query() const;
  // Fragment without the leading "#"; absent when none.
  std::optional<std::string> fragment() const;
  bool has_opaque_path() const;
  bool is_special() const;
  // ASCII serialisation of the origin ("https://example.com:8443", or "null").
  std::string origin() const;

  // The parts of the URL record as the parser leaves them; href() is their serialisation.
  struct Parts {
    std::string scheme, username, password;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    std::vector<std::string> path;  // segments, or one entry for an opaque path
    bool opaque_path = false;
    std::optional<std::string> query, fragment;
  };
  explicit Url(Parts parts);
  const Parts& parts() const { return parts_; }

 private:
  Parts parts_;
  std::string href_;
};

// The basic URL parser with no state override. Failure descriptions name the
// validation error that made it fail (e.g. "invalid URL: missing scheme").
Result<Url> parse(std::string_view input, const Url* base = nullptr);

// application/x-www-form-urlencoded parsing: split at "&", skip empty pieces, split at
// the first "=", "+" to space, percent-decode, invalid UTF-8 to U+FFFD.
std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input);

// A URL pattern made from a constructor string ("https://example.com/*") whose
// components are fixed text and `*` wildcards. On compilation an absent or empty
// search or hash becomes "*", and an absent, empty or "/" pathname becomes "*".
// Any other pattern syntax (named groups, regular expressions, modifiers) is refused.
class UrlPattern {
 public:
  static Result<UrlPattern> compile(std::string_view constructor_string);
  bool test(const Url& url) const;
  bool test(std::string_view url) const;  // false when it does not parse

  struct Component {
    std::string pattern;  // canonical pattern text of the component
    std::vector<std::string> pieces;  // fixed text between `*`s (first/last may be empty)
    bool wildcard_only() const { return pattern == "*"; }
  };
  enum Part { protocol, username, password, hostname, port, pathname, search, hash, count };
  const Component& component(Part part) const { return components_[part]; }

 private:
  Component components_[count];
};

}  // namespace fw::url
