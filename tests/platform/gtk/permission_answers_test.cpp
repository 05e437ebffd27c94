#include "permission_answers.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fw::gtk {
namespace {

// A private folder for one test, removed with what it holds.
class AnswersFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* folder = g_dir_make_tmp("permission-answers-XXXXXX", nullptr);
    ASSERT_NE(folder, nullptr);
    folder_ = folder;
    g_free(folder);
    path_ = folder_ + "/data/permission-answers.json";
  }
  void TearDown() override {
    g_remove(path_.c_str());
    g_rmdir((folder_ + "/data").c_str());
    g_rmdir(folder_.c_str());
  }
  void write(const std::string& text) {
    g_mkdir_with_parents((folder_ + "/data").c_str(), 0700);
    std::ofstream(path_, std::ios::binary) << text;
  }
  std::string read() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    GDir* dir = g_dir_open((folder_ + "/data").c_str(), 0, nullptr);
    while (const char* name = dir != nullptr ? g_dir_read_name(dir) : nullptr) names.emplace_back(name);
    if (dir != nullptr) g_dir_close(dir);
    return names;
  }

  std::string folder_;
  std::string path_;
};

TEST(PermissionAnswersText, ReadsWhatItWritesAndRefusesAnythingElse) {
  const AnswerTable table = {{"https://a.example", {{"camera", true}, {"notifications", false}}},
                             {"https://b.example:8443", {{"geolocation", true}}}};
  EXPECT_EQ(parse_answers(answers_text(table)), table);
  EXPECT_EQ(parse_answers("{}"), AnswerTable{});
  using namespace std::string_literals;
  for (const std::string& bad : {""s, "{"s, "[]"s, "null"s, "\"x\""s, R"({"https://a": "allow"})"s,
                                 R"({"https://a": {"camera": true}})"s, R"({"https://a": {"camera": "maybe"}})"s,
                                 "{\"https://a\": {\"camera\": \"allow\"}}\0garbage"s}) {
    EXPECT_EQ(parse_answers(bad), std::nullopt) << bad;
  }
}

TEST_F(AnswersFolder, AnswersSurviveANewStart) {
  {
    PermissionAnswers answers(path_);  // no file yet, no folder either
    EXPECT_EQ(answers.find("https://a.example", "camera"), std::nullopt);
    ASSERT_TRUE(answers.remember("https://a.example", "camera", true));
    ASSERT_TRUE(answers.remember("https://a.example", "notifications", false));
    ASSERT_TRUE(answers.remember("https://b.example", "notifications", true));
    ASSERT_TRUE(answers.remember("https://a.example", "camera", false));  // a changed mind
  }
  PermissionAnswers again(path_);
  EXPECT_EQ(again.find("https://a.example", "camera"), false);
  EXPECT_EQ(again.find("https://a.example", "notifications"), false);
  EXPECT_EQ(again.find("https://b.example", "camera"), std::nullopt);
  EXPECT_EQ(again.origins("notifications", true), std::vector<std::string>{"https://b.example"});
  EXPECT_EQ(again.origins("notifications", false), std::vector<std::string>{"https://a.example"});
  // Replaced by renaming: nothing but the file is left beside it.
  EXPECT_EQ(entries(), std::vector<std::string>{"permission-answers.json"});
}

TEST_F(AnswersFolder, ACorruptFileCountsAsNoAnswersAndIsReplaced) {
  const std::string cut = "{\"https://a.example\": {\"camera\": \"al";
  for (const std::string& corrupt : {cut, std::string("\xff\xfe\x00", 3)}) {
    write(corrupt);
    PermissionAnswers answers(path_);
    EXPECT_EQ(answers.find("https://a.example", "camera"), std::nullopt);
    ASSERT_TRUE(answers.remember("https://b.example", "camera", true));
    EXPECT_EQ(parse_answers(read()), (AnswerTable{{"https://b.example", {{"camera", true}}}}));
  }
}

TEST_F(AnswersFolder, AnAnswerThatCannotBeWrittenStillHoldsForTheRun) {
  write("");
  g_remove(path_.c_str());
  ASSERT_EQ(g_mkdir(path_.c_str(), 0700), 0);  // a folder where the file should be
  PermissionAnswers answers(path_);
  EXPECT_FALSE(answers.remember("https://a.example", "camera", true));
  EXPECT_EQ(answers.find("https://a.example", "camera"), true);
  g_rmdir(path_.c_str());
}

}  // namespace
}  // namespace fw::gtk
