// What the page posts: malformed messages are dropped or refused, never crash, and every
// call of ours gets exactly one answer; a command the page may not call is refused first.
#include <gtest/gtest.h>

#include "test_app.hpp"

namespace fw {
namespace {

using test::TestApp;
using test::TestConfig;

TEST(PageMessages, MalformedOnesAreDroppedOrAnsweredOnce) {
  TestApp t;
  int handled = 0;
  Builder builder(t.platform);
  builder.command_handler([&](CommandCall& call) {
    ++handled;
    return test::test_commands(call);
  });
  ASSERT_TRUE(t.build_with(std::move(builder), TestConfig::standard()));
  const std::string key = t.page().page_setup().bridge_key;
  auto with_key = [&](const std::string& rest) { return R"({"key":")" + key + "\"," + rest + "}"; };
  std::string nested(100, '[');
  nested += std::string(100, ']');

  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> answer;  // none: dropped without an answer
  };
  const Case cases[] = {
      {"not JSON", "{\"key\":", std::nullopt},
      {"not an object", "[1,2]", std::nullopt},
      {"empty", "", std::nullopt},
      {"no key", R"({"id":1,"cmd":"ping","args":{}})", std::nullopt},
      {"another key", R"({"key":"0123","id":1,"cmd":"ping","args":{}})", std::nullopt},
      {"no id", with_key(R"("cmd":"ping","args":{})"), std::nullopt},
      {"negative id", with_key(R"("id":-1,"cmd":"ping","args":{})"), std::nullopt},
      {"text id", with_key(R"("id":"1","cmd":"ping","args":{})"), std::nullopt},
      {"too long", with_key(R"("id":91,"cmd":"echo","args":{"a":")" + std::string(1 << 20, 'x') + "\"}"),
       std::nullopt},
      {"no command", with_key(R"("id":92,"args":{})"), "malformed call: no command name"},
      {"command not text", with_key(R"("id":93,"cmd":7,"args":{})"), "malformed call: no command name"},
      {"arguments a list", with_key(R"("id":94,"cmd":"ping","args":[1])"),
       "malformed call: arguments must be a JSON object"},
      {"bytes out of range", with_key(R"("id":95,"cmd":"echo","bytes":[1,256])"),
       "malformed call: bytes must be a list of numbers from 0 to 255"},
      {"both", with_key(R"("id":96,"cmd":"echo","args":{},"bytes":[])"), "malformed call: both arguments and bytes"},
      {"too deep", with_key(R"("id":90,"cmd":"echo","args":{"a":)" + nested + "}"),
       "malformed call: nested deeper than 64 levels"},
      // The escapes must not end the text early: what follows it is nested too deeply.
      {"too deep after escapes in a text",
       with_key(R"("id":89,"cmd":"echo","args":{"s":"\"","t":"\\","a":)" + nested + "}"),
       "malformed call: nested deeper than 64 levels"},
      {"refused, arguments a list", with_key(R"("id":98,"cmd":"opener:open-url","args":[1])"),
       "Command opener:open-url not allowed by ACL"},
      {"refused, too deep", with_key(R"("id":99,"cmd":"nobody","args":{"a":)" + nested + "}"),
       "Command nobody not allowed by ACL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto delivered_before = t.page().delivered().size();
    t.page().post_raw(c.text);
    t.platform->pump();
    const auto delivered = t.page().delivered();
    if (!c.answer) {
      EXPECT_EQ(delivered.size(), delivered_before);
    } else {
      ASSERT_EQ(delivered.size(), delivered_before + 1);
      EXPECT_EQ(delivered.back()["ok"], false);
      EXPECT_EQ(delivered.back()["value"], *c.answer);
    }
  }
  EXPECT_EQ(handled, 0);

  // A well-formed call still works after all that, and without arguments too.
  EXPECT_EQ(t.answer(t.page().invoke("ping", Json::object())).value, "pong");
  t.page().post_raw(with_key(R"("id":97,"cmd":"ping")"));
  EXPECT_EQ(t.answer(97).value, "pong");
}

TEST(PageMessages, AnswersAreWrittenEvenForTextsThatAreNotUtf8) {
  TestApp t;
  Builder builder(t.platform);
  builder.command_handler([](CommandCall& call) {
    call.responder.reject(std::string("bad \xff byte"));
    return true;
  });
  ASSERT_TRUE(t.build_with(std::move(builder), TestConfig::standard()));
  auto answer = t.answer(t.page().invoke("ping", Json::object()));
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "bad \xef\xbf\xbd byte");
}

}  // namespace
}  // namespace fw
