// The wire form a start is handed over in, the same on every transport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/platform.hpp"

namespace fw {
namespace {

TEST(SecondStart, TextsSurviveTheirWireFormAndRaggedDataIsRefused) {
  const std::vector<std::string> texts{"", "quenlix://auth?code=x", std::string("a\0b", 3), "ğ"};
  const std::string wire = platform::encode_texts(texts);
  EXPECT_EQ(platform::decode_texts(wire), texts);
  EXPECT_EQ(platform::decode_texts(""), std::vector<std::string>{});
  for (const std::size_t cut : {std::size_t{1}, std::size_t{3}, wire.size() - 1}) {
    EXPECT_FALSE(platform::decode_texts(std::string_view(wire).substr(0, cut))) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace fw
