// The URL pattern tokenizer.
#include "pattern_tokenizer.hpp"

namespace fw::url::detail {

namespace {

// Names follow JavaScript identifiers. Every non-ASCII code point is taken as a name code
// point here, which keeps the tokenizer free of Unicode property tables.
bool is_name_code_point(char32_t c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' || c == '_' || c >= 0x80) return true;
  return !first && c >= '0' && c <= '9';
}

class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run() {
    while (index_ < input_.size()) {
      if (!next_token()) return Error{"invalid URL pattern: malformed pattern syntax"};
    }
    add(TokenType::end, index_, index_);
    return std::move(tokens_);
  }

 private:
  // Adds a token whose value runs from value_start up to next, and moves on to next.
  void add(TokenType type, std::size_t next, std::size_t value_start) {
    add(type, next, value_start, next - value_start);
  }
  void add(TokenType type, std::size_t next, std::size_t value_start, std::size_t value_length) {
    tokens_.push_back({type, index_, std::u32string(input_.substr(value_start, value_length))});
    index_ = next;
  }
  // False when strict; otherwise records the code point at value_start as invalid.
  bool error(std::size_t next, std::size_t value_start) {
    if (policy_ == TokenizePolicy::strict) return false;
    add(TokenType::invalid_character, next, value_start);
    return true;
  }

  bool next_token() {
    const char32_t c = input_[index_];
    const std::size_t next = index_ + 1;
    switch (c) {
      case '*':
        add(TokenType::asterisk, next, index_);
        return true;
      case '+':
      case '?':
        add(TokenType::other_modifier, next, index_);
        return true;
      case '\\':
        if (next == input_.size()) return error(next, index_);
        add(TokenType::escaped_character, next + 1, next);
        return true;
      case '{':
        add(TokenType::open, next, index_);
        return true;
      case '}':
        add(TokenType::close, next, index_);
        return true;
      case ':':
        return name(next);
      case '(':
        return regexp(next);
      default:
        add(TokenType::character, next, index_);
        return true;
    }
  }

  bool name(std::size_t start) {
    std::size_t position = start;
    while (position < input_.size() && is_name_code_point(input_[position], position == start)) ++position;
    if (position == start) return error(start, index_);
    add(TokenType::name, position, start);
    return true;
  }

  bool regexp(std::size_t start) {
    std::size_t depth = 1;
    std::size_t position = start;
    while (position < input_.size()) {
      const char32_t c = input_[position];
      if (c >= 0x80 || (position == start && c == '?')) return error(start, index_);
      if (c == '\\') {
        if (position + 1 == input_.size() || input_[position + 1] >= 0x80) return error(start, index_);
        position += 2;
        continue;
      }
      if (c == ')') {
        ++position;
        if (--depth == 0) break;
        continue;
      }
      if (c == '(') {
        ++depth;
        // Only non-capturing groups "(?...)" may nest.
        if (position + 1 == input_.size() || input_[position + 1] != '?') return error(start, index_);
      }
      ++position;
    }
    if (depth != 0) return error(start, index_);
    const std::size_t length = position - start - 1;
    if (length == 0) return error(start, index_);
    add(TokenType::regexp, position, start, length);
    return true;
  }

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::size_t index_ = 0;
  std::vector<Token> tokens_;
};

}  // namespace

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace fw::url::detail
