// application/x-www-form-urlencoded parsing.
#include "framework/url.hpp"
#include "internal.hpp"

namespace fw::url {

namespace {

// "+" means a space; then percent-escapes; then invalid UTF-8 becomes U+FFFD.
std::string decode_form_text(std::string_view text) {
  std::string spaced(text);
  for (char& c : spaced) {
    if (c == '+') c = ' ';
  }
  return detail::utf8_encode(detail::utf8_decode(detail::percent_decode(spaced)));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> output;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view piece = input.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    const std::size_t equals = piece.find('=');
    const std::string_view name = piece.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
    output.emplace_back(decode_form_text(name), decode_form_text(value));
  }
  return output;
}

}  // namespace fw::url
