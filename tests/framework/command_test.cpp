// The command channel: one answer per call, and the argument decoding texts.
#include <gtest/gtest.h>

#include "test_app.hpp"

namespace fw {
namespace {

struct Answers {
  std::vector<std::pair<bool, Json>> list;
  Responder responder() {
    return Responder([this](bool ok, const Json& value) { list.emplace_back(ok, value); });
  }
};

TEST(Responder, AnswersExactlyOnce) {
  Answers answers;
  {
    Responder responder = answers.responder();
    responder.resolve("first");
    responder.reject("second");
    responder.resolve("third");
    EXPECT_TRUE(responder.answered());
  }
  ASSERT_EQ(answers.list.size(), 1u);
  EXPECT_EQ(answers.list[0], (std::pair<bool, Json>{true, "first"}));
}

TEST(Responder, DroppedUnansweredRejectsOnceWhereverItWasMoved) {
  Answers answers;
  {
    Responder first = answers.responder();
    Responder moved = std::move(first);
    Responder assigned = answers.responder();
    assigned = std::move(moved);  // the responder assigned over is answered too
    first.resolve("ignored: moved from");
  }
  ASSERT_EQ(answers.list.size(), 2u);
  for (const auto& [ok, value] : answers.list) {
    EXPECT_FALSE(ok);
    EXPECT_TRUE(value.is_string());
  }
}

TEST(Responder, CommandThatKeepsNoResponderStillAnswersThePage) {
  test::TestApp t;
  Builder builder(t.platform);
  builder.command_handler([](CommandCall& call) {
    if (call.invoke.command == "ping") return true;  // claims the call, never answers
    return false;
  });
  ASSERT_TRUE(t.build_with(std::move(builder), test::TestConfig::standard()));
  auto silent = t.answer(t.page().invoke("ping", Json::object()));
  EXPECT_FALSE(silent.ok);
  EXPECT_TRUE(silent.value.is_string());
  auto untaken = t.answer(t.page().invoke("echo", Json::object()));
  EXPECT_EQ(untaken.value, "command echo not found");
}

TEST(Arguments, InvalidTypeExplainsEveryJsonType) {
  const std::pair<Json, std::string> cases[] = {
      {Json(), "invalid type: null, expected a string"},
      {Json(true), "invalid type: boolean `true`, expected a string"},
      {Json(5), "invalid type: integer `5`, expected a string"},
      {Json(-5), "invalid type: integer `-5`, expected a string"},
      {Json(1.5), "invalid type: floating point `1.5`, expected a string"},
      {Json("x"), "invalid type: string \"x\", expected a string"},
      {Json::array({1}), "invalid type: sequence, expected a string"},
      {Json::object({{"a", 1}}), "invalid type: map, expected a string"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(invalid_type(value, "a string"), text);
}

TEST(Arguments, TextArgumentsDecodeByTheContract) {
  const std::string prefix = "invalid args `key` for command `cmd`: ";
  const std::string absent = prefix + "command cmd missing required key key";
  const std::string bytes = prefix + "command cmd expected a value for key key but the IPC call used a bytes payload";
  const std::string null = prefix + "invalid type: null, expected a string";
  const std::string integer = prefix + "invalid type: integer `5`, expected a string";
  struct Case {
    const char* name;
    std::variant<Json, Bytes> args;
    std::optional<std::string> optional;  // what an optional text gives...
    std::string optional_failure;         // ...or its failure
    std::string required;                 // what a required text gives...
    std::string required_failure;         // ...or its failure
  };
  const Case cases[] = {
      {"absent", Json::object(), std::nullopt, "", "", absent},
      {"null", Json{{"key", nullptr}}, std::nullopt, "", "", null},
      {"text", Json{{"key", "F13"}, {"other", 1}}, "F13", "", "F13", ""},
      {"integer", Json{{"key", 5}}, std::nullopt, integer, "", integer},
      {"bytes", Bytes{1, 2}, std::nullopt, bytes, "", bytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Invoke invoke{"cmd", c.args, "main", "main", test::service_page};

    auto optional = optional_text_arg(invoke, "key");
    if (c.optional_failure.empty()) {
      ASSERT_TRUE(optional) << optional.error().description;
      EXPECT_EQ(*optional, c.optional);
    } else {
      ASSERT_FALSE(optional);
      EXPECT_EQ(optional.error().description, c.optional_failure);
    }

    auto required = required_text_arg(invoke, "key");
    if (c.required_failure.empty()) {
      ASSERT_TRUE(required) << required.error().description;
      EXPECT_EQ(*required, c.required);
    } else {
      ASSERT_FALSE(required);
      EXPECT_EQ(required.error().description, c.required_failure);
    }
  }
}

TEST(Channel, PageCallReachesTheHandlerWithItsOrigin) {
  test::TestApp t;
  std::optional<Invoke> seen;
  Builder builder(t.platform);
  builder.command_handler([&](CommandCall& call) {
    seen = call.invoke;
    return test::test_commands(call);
  });
  ASSERT_TRUE(t.build_with(std::move(builder), test::TestConfig::standard()));
  t.page().set_url("https://app.example.com/rooms?id=1#top");

  auto answer = t.answer(t.page().invoke("echo", Json{{"a", 1}}));
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, (Json{{"a", 1}}));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->window_label, "main");
  EXPECT_EQ(seen->webview_label, "main");
  EXPECT_EQ(seen->url, "https://app.example.com/rooms?id=1#top");

  auto bytes = t.answer(t.page().invoke_bytes("echo", {1, 2, 3}));
  EXPECT_EQ(bytes.value, 3);
}

}  // namespace
}  // namespace fw
