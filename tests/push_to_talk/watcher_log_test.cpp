#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "push_to_talk/watcher_log.hpp"

namespace quenlix {
namespace {

TEST(WatcherLog, KeyLineEscapesTheName) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"F13", "F13"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"back\\slash", "back\\\\slash"},
      {"\t\r\n", "\\t\\r\\n"},
      {std::string("a\0b", 3), "a\\0b"},
      {"\x01\x1f\x7f", "\\u{1}\\u{1f}\\u{7f}"},
      {"\xc2\x85", "\\u{85}"},                 // a C1 control
      {"\xe2\x80\x8b", "\\u{200b}"},           // zero-width space
      {"Ş\xc3\xa7 \xe2\x82\xac", "Şç €"},      // printable text stays as it is
      {"\xff", "\\u{fffd}"},                   // not UTF-8
      {"\xe2\x82z", "\\u{fffd}z"},              // a cut sequence is one malformed one
      {"\xed\xa0\x80", "\\u{fffd}\\u{fffd}\\u{fffd}"},  // a surrogate: three bytes, none a start
  };
  for (const auto& [name, escaped] : cases) {
    EXPECT_EQ(escape_key_name(name), escaped) << name;
    EXPECT_EQ(ptt_key_line(name), "ptt tus=Some(\"" + escaped + "\") izin=true\n");
  }
}

#ifndef _WIN32  // the Windows C runtime drops a variable set to the empty text
TEST(WatcherLog, LoggingFollowsThePresenceOfTheVariable) {
  ::unsetenv("QUENLIX_PTT_LOG");
  EXPECT_FALSE(ptt_logging_requested());
  ::setenv("QUENLIX_PTT_LOG", "", 1);
  EXPECT_TRUE(ptt_logging_requested());
  ::setenv("QUENLIX_PTT_LOG", "0", 1);
  EXPECT_TRUE(ptt_logging_requested());
  ::unsetenv("QUENLIX_PTT_LOG");
}
#endif

}  // namespace
}  // namespace quenlix
