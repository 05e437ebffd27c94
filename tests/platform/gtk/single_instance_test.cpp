#include "single_instance.hpp"

#include <gtest/gtest.h>

namespace fw::gtk {
namespace {

TEST(HandedOverStart, SurvivesTheTripThroughTheSocket) {
  const std::vector<std::vector<std::string>> argvs = {
      {"/usr/bin/quenlix"},
      {"/usr/bin/quenlix", "quenlix://auth?code=abc"},
      {"/usr/bin/quenlix", "", "with space", "ğ"},
  };
  for (const auto& argv : argvs) {
    std::vector<std::string> got_argv;
    std::string got_cwd;
    ASSERT_TRUE(decode_start(encode_start(argv, "/home/u"), got_argv, got_cwd));
    EXPECT_EQ(got_argv, argv);
    EXPECT_EQ(got_cwd, "/home/u");
  }
}

TEST(HandedOverStart, TruncatedOrEmptyDataIsRefused) {
  std::vector<std::string> argv;
  std::string cwd;
  EXPECT_FALSE(decode_start("", argv, cwd));
  EXPECT_FALSE(decode_start(std::string("/home\0/usr/bin/quen", 19), argv, cwd));
}

}  // namespace
}  // namespace fw::gtk
