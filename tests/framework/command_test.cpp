// The command channel: one answer per call, and the argument decoding texts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "framework/facilities.hpp"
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
    const Invoke invoke{"cmd", c.args, "main", test::service_page};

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
  EXPECT_EQ(seen->url, "https://app.example.com/rooms?id=1#top");

  auto bytes = t.answer(t.page().invoke_bytes("echo", {1, 2, 3}));
  EXPECT_EQ(bytes.value, 3);
}

// With the engine's reply to the post (WebKit), the answer goes on it and nothing is
// delivered; a reply whose document is gone is let go unanswered when the answer comes.
TEST(Channel, AnswerReachesOnlyTheDocumentThatCalled) {
  struct Case {
    const char* name;
    bool new_document;     // navigated before the answer, or only the address changed
    bool answer_off_main;  // answered from another thread
    bool with_reply;       // posted with the engine's reply
  };
  const Case cases[] = {
      {"same document", false, false, false},
      {"new document, answered on the main thread", true, false, false},
      {"new document, answered from another thread", true, true, false},
      {"same document, on the reply", false, false, true},
      {"same document, on the reply, answered from another thread", false, true, true},
      {"new document, with a reply", true, false, true},
      {"new document, with a reply, answered from another thread", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestApp t;
    std::optional<CommandCall> kept;
    Builder builder(t.platform);
    builder.command_handler([&](CommandCall& call) {
      if (call.invoke.command != "echo") return test::test_commands(call);
      kept.emplace(std::move(call));
      return true;
    });
    ASSERT_TRUE(t.build_with(std::move(builder), test::TestConfig::standard()));
    std::vector<std::optional<std::string>> replies;
    std::uint64_t id = 1;
    if (c.with_reply) {
      const Json call{{"key", t.page().page_setup().bridge_key}, {"id", id}, {"cmd", "echo"}, {"args", Json::object()}};
      t.page().post_with_reply(call.dump(), [&](std::optional<std::string> text) { replies.push_back(std::move(text)); });
    } else {
      id = t.page().invoke("echo", Json::object());
    }
    ASSERT_TRUE(kept);
    if (c.new_document) {
      ASSERT_TRUE(t.page().navigate("https://app.example.com/rooms"));
    } else {
      t.page().set_url("https://app.example.com/#rooms");
    }
    const auto delivered_before = t.page().delivered().size();
    if (c.answer_off_main) {
      std::thread([&] { kept->responder.resolve("late"); }).join();
    } else {
      kept->responder.resolve("late");
    }
    t.platform->pump();
    const bool delivered = !c.new_document && !c.with_reply;
    EXPECT_EQ(t.page().delivered().size(), delivered_before + (delivered ? 1 : 0));
    EXPECT_EQ(t.page().answer(id).has_value(), delivered);
    if (c.with_reply) {
      ASSERT_EQ(replies.size(), 1u) << "the reply is settled once, when the answer comes";
      if (c.new_document) {
        EXPECT_EQ(replies[0], std::nullopt);
      } else {
        EXPECT_EQ(Json::parse(replies[0].value_or("")), (Json{{"id", id}, {"ok", true}, {"value", "late"}}));
      }
    }
    EXPECT_EQ(t.answer(t.page().invoke("ping", Json::object())).value, "pong");
  }
}

// What application code throws inside the platform's callbacks (the headless pump stands
// for its event loop, post_raw for its message handler) or on a worker stays there, and a
// call it ends still gets its answer.
TEST(Channel, NothingThrownReachesThePlatform) {
  struct Case {
    const char* name;
    std::function<std::optional<std::uint64_t>(test::TestApp&)> arrange;  // the call to be answered
  };
  const Case cases[] = {
      {"command", [](test::TestApp& t) { return t.page().invoke("echo", Json{{"throw", "here"}}); }},
      {"task of a command, on a worker",
       [](test::TestApp& t) { return t.page().invoke("echo", Json{{"throw", "worker"}}); }},
      {"in-process listener",
       [](test::TestApp& t) -> std::optional<std::uint64_t> {
         t.app->listen("boom", [](const std::string&) { throw std::runtime_error("listener"); });
         std::thread([&] { (void)t.app->emit("boom", nullptr); }).join();
         return std::nullopt;
       }},
      {"dispatched task",
       [](test::TestApp& t) -> std::optional<std::uint64_t> {
         t.app->dispatch([] { throw 7; });
         return std::nullopt;
       }},
      {"second-start callback",
       [](test::TestApp& t) -> std::optional<std::uint64_t> {
         Builder second(std::make_shared<headless::Platform>());
         second.facility(single_instance({}));
         auto built = second.build(test::TestConfig::standard(t.app->config().identifier).embedded());
         EXPECT_TRUE(built && built->handed_over);
         return std::nullopt;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestApp t;
    Builder builder(t.platform);
    builder.facility(single_instance([](App&, std::vector<std::string>, std::string) { throw 7; }));
    builder.command_handler([](CommandCall& call) {
      const Json* args = std::get_if<Json>(&call.invoke.args);
      if (args == nullptr || !args->contains("throw")) return test::test_commands(call);
      if ((*args)["throw"] == "here") throw 7;
      auto shared = std::make_shared<CommandCall>(std::move(call));
      EXPECT_TRUE(shared->app.spawn([shared] { throw std::runtime_error("task"); }));
      return true;
    });
    // An identifier of its own: a worker of the case before may still hold that application.
    const std::string identifier = std::string("com.example.contained.") + c.name;
    ASSERT_TRUE(t.build_with(std::move(builder), test::TestConfig::standard(identifier)));
    std::optional<std::uint64_t> call;
    ASSERT_NO_THROW(call = c.arrange(t));
    EXPECT_NO_THROW(t.platform->pump());
    if (call) {
      std::optional<headless::Answer> answer;
      EXPECT_NO_THROW(answer = t.answer(*call));
      EXPECT_FALSE(answer->ok);
      EXPECT_TRUE(answer->value.is_string());
    }
    EXPECT_EQ(t.answer(t.page().invoke("ping", Json::object())).value, "pong");
  }
}

}  // namespace
}  // namespace fw
