// application/x-www-form-urlencoded parsing.
#include <gtest/gtest.h>

#include "framework/url.hpp"

namespace fw::url {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(FormUrlencoded, SplitsDecodesAndReplacesInvalidUtf8) {
  const std::string replacement = "\xEF\xBF\xBD";
  const struct {
    std::string input;
    Pairs expected;
  } cases[] = {
      {"", {}},
      {"a=b&c=d", {{"a", "b"}, {"c", "d"}}},
      {"a&b=", {{"a", ""}, {"b", ""}}},
      {"&&a=1&&&", {{"a", "1"}}},
      {"=v", {{"", "v"}}},
      {"=", {{"", ""}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"a+b=c+d", {{"a b", "c d"}}},
      {"code=%2B%26%3D", {{"code", "+&="}}},
      {"%41%zz%4=%", {{"A%zz%4", "%"}}},
      {"n=%C3%A4%F0%9F%98%80", {{"n", "\xC3\xA4\xF0\x9F\x98\x80"}}},
      {"n=%FF", {{"n", replacement}}},
      {"n=%E2%82", {{"n", replacement}}},                         // truncated sequence: one U+FFFD
      {"n=%ED%A0%80", {{"n", replacement + replacement + replacement}}},  // surrogate
      {"n=\xC3", {{"n", replacement}}},
      {"%EF%BB%BFbom=1", {{"\xEF\xBB\xBF" "bom", "1"}}},           // a BOM stays
      {"a=1&a=2", {{"a", "1"}, {"a", "2"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_form_urlencoded(c.input), c.expected) << c.input;
}

TEST(FormUrlencoded, ReadsTheQueryOfALoginLink) {
  auto url = parse("quenlix://auth?state=x&code=abc-_DEF");
  ASSERT_TRUE(url && url->query());
  EXPECT_EQ(parse_form_urlencoded(*url->query()), (Pairs{{"state", "x"}, {"code", "abc-_DEF"}}));
}

}  // namespace
}  // namespace fw::url
