#include "socket_hand_over.hpp"

#include <gtest/gtest.h>

namespace fw::gtk {
namespace {

std::string body_of(const std::string& frame) { return frame.substr(4); }

TEST(SecondStart, SurvivesTheTripThroughTheSocket) {
  const std::vector<std::vector<std::string>> argvs = {
      {"/usr/bin/quenlix"},
      {"/usr/bin/quenlix", "quenlix://auth?code=abc"},
      {"/usr/bin/quenlix", "", "with space", "ğ", "--", "--display=:0", "--gapplication-service"},
  };
  for (const auto& argv : argvs) {
    const std::string frame = encode_start(argv, "/home/u", "e2e_TIME0");
    ASSERT_EQ(frame.size(), 4 + body_of(frame).size());
    EXPECT_EQ(static_cast<unsigned char>(frame[0]) | static_cast<unsigned char>(frame[1]) << 8,
              static_cast<int>(frame.size() - 4));
    std::vector<std::string> got_argv;
    std::string got_cwd, got_id;
    ASSERT_TRUE(decode_start(body_of(frame), got_argv, got_cwd, got_id));
    EXPECT_EQ(got_argv, argv);
    EXPECT_EQ(got_cwd, "/home/u");
    EXPECT_EQ(got_id, "e2e_TIME0");
  }
}

TEST(SecondStart, DataThatIsNotAWholeStartIsRefused) {
  const std::string body = body_of(encode_start({"/usr/bin/quenlix", "quenlix://auth?code=abc"}, "/home/u", ""));
  std::vector<std::string> argv;
  std::string cwd, id;
  EXPECT_FALSE(decode_start("", argv, cwd, id));
  EXPECT_FALSE(decode_start(body.substr(0, body.size() - 1), argv, cwd, id));  // a text cut short
  EXPECT_FALSE(decode_start(body.substr(0, 4), argv, cwd, id));                  // a length without its text
  EXPECT_FALSE(decode_start(body_of(encode_start({}, "", "")).substr(0, 4), argv, cwd, id));  // no working directory
}

}  // namespace
}  // namespace fw::gtk
