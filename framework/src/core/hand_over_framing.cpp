// The wire form of a second start, the same on every platform's transport: texts, each
// a 4-byte little-endian length and its bytes, and the size limit a start is kept within.
#include "framework/platform.hpp"

namespace fw {

namespace platform {

void append_length(std::string& out, std::size_t length) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((length >> shift) & 0xFF));
}

std::size_t read_length(std::string_view bytes) {
  std::size_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::size_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  return value;
}

std::string encode_texts(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    append_length(out, text.size());
    out += text;
  }
  return out;
}

std::optional<std::vector<std::string>> decode_texts(std::string_view data) {
  std::vector<std::string> texts;
  while (!data.empty()) {
    if (data.size() < 4) return std::nullopt;
    const std::size_t length = read_length(data);
    data.remove_prefix(4);
    if (data.size() < length) return std::nullopt;
    texts.emplace_back(data.substr(0, length));
    data.remove_prefix(length);
  }
  return texts;
}

std::size_t second_start_size(const std::vector<std::string>& argv, const std::string& cwd) {
  std::size_t size = 4 + cwd.size();
  for (const std::string& arg : argv) size += 4 + arg.size();
  return size;
}

void keep_within_limit(std::vector<std::string>& argv, const std::string& cwd) {
  if (second_start_size(argv, cwd) > max_second_start_size && argv.size() > 1) argv.resize(1);
}

}  // namespace platform

}  // namespace fw
