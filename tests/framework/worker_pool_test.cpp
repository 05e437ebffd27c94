// The worker pool: blocking commands run side by side and never hold up other calls.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "test_app.hpp"

namespace fw {
namespace {

// A gate the blocked tasks wait on, so that the test decides when they end.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int waiting = 0;
  bool open = false;

  void wait() {
    std::unique_lock lock(mutex);
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  bool wait_for_waiting(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return waiting >= count; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST(Workers, BlockedCommandsRunAtOnceWhileOtherCallsAreAnswered) {
  test::TestApp t;
  Gate gate;
  Builder builder(t.platform);
  builder.command_handler([&](CommandCall& call) {
    if (call.invoke.command != "echo") return test::test_commands(call);
    auto shared = std::make_shared<CommandCall>(std::move(call));
    EXPECT_TRUE(shared->app.spawn([&gate, shared] {
      gate.wait();
      shared->responder.resolve("captured");
    }));
    return true;
  });
  ASSERT_TRUE(t.build_with(std::move(builder), test::TestConfig::standard()));

  std::vector<std::uint64_t> blocked;
  for (int i = 0; i < 6; ++i) blocked.push_back(t.page().invoke("echo", Json::object()));
  EXPECT_TRUE(gate.wait_for_waiting(6)) << "every blocked command has a worker of its own";

  auto ping = t.answer(t.page().invoke("ping", Json::object()));
  EXPECT_EQ(ping.value, "pong");
  for (auto id : blocked) EXPECT_FALSE(t.page().answer(id).has_value());

  gate.release();
  for (auto id : blocked) EXPECT_EQ(t.answer(id).value, "captured");
}

TEST(Workers, AnswerFromAWorkerArrivesOnTheMainThread) {
  test::TestApp t;
  Builder builder(t.platform);
  builder.command_handler([&](CommandCall& call) {
    auto shared = std::make_shared<CommandCall>(std::move(call));
    EXPECT_TRUE(shared->app.spawn([shared] {}));  // lets go of the call without answering
    return true;
  });
  ASSERT_TRUE(t.build_with(std::move(builder), test::TestConfig::standard()));
  const auto id = t.page().invoke("ping", Json::object());
  auto answer = t.answer(id);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "the command ended without an answer");
}

}  // namespace
}  // namespace fw
