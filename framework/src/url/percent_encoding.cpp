// The percent-encode sets and percent-encoding/decoding of the URL Standard.
#include "internal.hpp"

namespace fw::url::detail {

namespace {

bool in_c0_control_set(char32_t c) { return c <= 0x1F || c > 0x7E; }

bool in_query_set(char32_t c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}

bool in_path_set(char32_t c) {
  return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}

char hex_digit(unsigned value) { return "0123456789ABCDEF"[value & 0xF]; }

}  // namespace

bool in_encode_set(char32_t c, EncodeSet set) {
  switch (set) {
    case EncodeSet::c0_control:
      return in_c0_control_set(c);
    case EncodeSet::fragment:
      return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
      return in_query_set(c);
    case EncodeSet::special_query:
      return in_query_set(c) || c == '\'';
    case EncodeSet::path:
      return in_path_set(c);
    case EncodeSet::userinfo:
      return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
             (c >= '[' && c <= '^') || c == '|';
  }
  return true;
}

void percent_encode_append(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    append_utf8(out, c);
    return;
  }
  std::string bytes;
  append_utf8(bytes, c);
  for (char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    out.push_back('%');
    out.push_back(hex_digit(value >> 4u));
    out.push_back(hex_digit(value));
  }
}

std::string percent_encode(std::u32string_view code_points, EncodeSet set) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t c : code_points) percent_encode_append(out, c, set);
  return out;
}

std::string percent_decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char byte = bytes[i];
    if (byte == '%' && i + 2 < bytes.size() && is_ascii_hex_digit(static_cast<unsigned char>(bytes[i + 1])) &&
        is_ascii_hex_digit(static_cast<unsigned char>(bytes[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(bytes[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(bytes[i + 2]))));
      i += 2;
    } else {
      out.push_back(byte);
    }
  }
  return out;
}

}  // namespace fw::url::detail
