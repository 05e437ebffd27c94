// IPv6 addresses: "::" compression and a trailing embedded IPv4 address on input; the
// canonical compressed lower-case form on output.
#include "internal.hpp"

namespace fw::url::detail {

Result<Ipv6Address> parse_ipv6(std::u32string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  auto at = [&](std::size_t i) -> char32_t { return i < input.size() ? input[i] : U'\0'; };
  auto at_end = [&] { return pointer >= input.size(); };
  const auto invalid = [] { return invalid_url("invalid IPv6 address"); };

  if (at(pointer) == ':' && !at_end()) {
    if (at(pointer + 1) != ':' || pointer + 1 >= input.size()) return invalid();
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (!at_end()) {
    if (piece_index == 8) return invalid();
    if (at(pointer) == ':') {
      if (compress) return invalid();
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !at_end() && is_ascii_hex_digit(at(pointer))) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(at(pointer)));
      ++pointer;
      ++length;
    }
    if (!at_end() && at(pointer) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return invalid();
      pointer -= length;
      if (piece_index > 6) return invalid();
      int numbers_seen = 0;
      while (!at_end()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return invalid();
          }
        }
        if (at_end() || !is_ascii_digit(at(pointer))) return invalid();
        while (!at_end() && is_ascii_digit(at(pointer))) {
          const auto number = static_cast<unsigned>(at(pointer) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return invalid();  // no leading zeros
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return invalid();
          ++pointer;
        }
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return invalid();
      break;
    }
    if (!at_end() && at(pointer) == ':') {
      ++pointer;
      if (at_end()) return invalid();
    } else if (!at_end()) {
      return invalid();
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return invalid();
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best_length) {
      best_length = end - i;
      compress = i;
    }
    i = end;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string piece;
    unsigned value = address[i];
    do {
      piece.insert(piece.begin(), digits[value & 0xF]);
      value >>= 4;
    } while (value != 0);
    out += piece;
    if (i != 7) out.push_back(':');
  }
  return out;
}

}  // namespace fw::url::detail
