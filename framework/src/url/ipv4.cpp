// IPv4 addresses in every form the URL Standard accepts: dotted decimal, hex ("0x7f.1"),
// octal ("0177.1") and shortened ("127.1", "2130706433").
#include <vector>

#include "internal.hpp"

namespace fw::url::detail {

namespace {

std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// Values beyond 2^32 saturate here: any of them is too large for every caller.
constexpr std::uint64_t too_large = std::uint64_t{1} << 33;

std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    const auto code = static_cast<unsigned char>(c);
    unsigned digit = 0;
    if (radix == 16 && is_ascii_hex_digit(code)) {
      digit = static_cast<unsigned>(hex_value(code));
    } else if (is_ascii_digit(code) && static_cast<unsigned>(code - '0') < radix) {
      digit = static_cast<unsigned>(code - '0');
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    if (value > too_large) value = too_large;
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  auto parts = split_on_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::uint32_t> parse_ipv4(std::string_view input) {
  auto parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return invalid_url("IPv4 address with too many parts");
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return invalid_url("invalid IPv4 address");
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return invalid_url("IPv4 address part out of range");
  }
  const std::uint64_t last = numbers.back();
  if (last >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) {
    return invalid_url("IPv4 address part out of range");
  }
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

}  // namespace fw::url::detail
