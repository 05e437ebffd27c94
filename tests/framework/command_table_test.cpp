// Command tables: routing by exact name, the thread each command runs on, its permissions.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "test_app.hpp"

namespace fw {
namespace {

// A command table: each command answers with the thread it ran on.
std::thread::id ran_on;
void note_thread(CommandCall& call) {
  ran_on = std::this_thread::get_id();
  call.responder.resolve(nullptr);
}
constexpr PageCommand thread_commands[] = {{"at_once", note_thread}, {"on_worker", note_thread, RunsOn::worker}};

// The table gives the routing by exact name, the thread each command runs on, and the
// permissions, their identifiers spelt with '-'.
TEST(CommandTable, RoutesExactNamesOnTheirThreadsUnderTheirOwnPermissions) {
  for (const bool denied : {false, true}) {
    SCOPED_TRACE(denied ? "on_worker denied" : "both allowed");
    test::TestConfig config = test::TestConfig::standard();
    config.file("capabilities/table.json", std::string(R"({"identifier":"table","windows":["main"],
        "remote":{"urls":["https://app.example.com/*"]},"permissions":["allow-at-once","allow-on-worker")") +
                                               (denied ? R"(,"deny-on-worker"]})" : "]}"));
    test::TestApp t;
    Builder builder(t.platform);
    builder.commands(thread_commands);
    ASSERT_TRUE(t.build_with(std::move(builder), config));

    ran_on = {};
    EXPECT_TRUE(t.answer(t.page().invoke("at_once", Json::object())).ok);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    ran_on = {};
    const auto worker = t.answer(t.page().invoke("on_worker", Json::object()));
    if (denied) {
      EXPECT_EQ(worker.value, "Command on_worker not allowed by ACL");
      EXPECT_EQ(ran_on, std::thread::id());
    } else {
      EXPECT_TRUE(worker.ok) << worker.value;
      EXPECT_NE(ran_on, std::thread::id());
      EXPECT_NE(ran_on, std::this_thread::get_id());
    }
    for (const char* near : {"at-once", "At_once", "at_once ", "at", ""}) {
      CommandCall call{*t.app, Invoke{near, Json::object(), "main", test::service_page},
                       Responder([](bool, const Json&) {})};
      EXPECT_FALSE(run_command(thread_commands, near, call)) << '"' << near << '"';
      EXPECT_FALSE(call.responder.answered());
    }
  }
}

}  // namespace
}  // namespace fw
