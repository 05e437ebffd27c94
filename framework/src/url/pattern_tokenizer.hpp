#pragma once
// The URL pattern tokenizer: splits pattern text into the tokens that the constructor-string
// parser and the component compiler work on.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace fw::url::detail {

enum class TokenType {
  open,               // "{"
  close,              // "}"
  regexp,             // "(...)"
  name,               // ":name"
  character,          // any other code point
  escaped_character,  // "\x"
  other_modifier,     // "?" or "+"
  asterisk,           // "*"
  end,
  invalid_character,  // what a lenient pass makes of a malformed name, regexp or escape
};

struct Token {
  TokenType type;
  std::size_t index;     // where the token starts in the input, in code points
  std::u32string value;  // the name, the regexp body, the escaped or plain code point
};

// Strict tokenizing fails on a malformed name, regexp or trailing "\"; lenient tokenizing
// turns the offending code point into an invalid_character token and goes on.
enum class TokenizePolicy { strict, lenient };

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

}  // namespace fw::url::detail
