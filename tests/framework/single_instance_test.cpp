// The single-instance facility: a second start hands over to the running instance.
#include <gtest/gtest.h>

#include "framework/facilities.hpp"
#include "test_app.hpp"

namespace fw {
namespace {

using test::TestApp;
using test::TestConfig;

TEST(SingleInstance, SecondStartHandsOverBeforeSetupAndThePrimaryIsCalledOnItsMainThread) {
  const std::string identifier = "com.example.single-instance";
  TestApp first;
  std::vector<std::pair<std::vector<std::string>, std::string>> handed;
  Builder primary(first.platform);
  primary.facility(single_instance([&](App&, std::vector<std::string> argv, std::string cwd) {
    EXPECT_TRUE(first.platform->on_main_thread());
    handed.emplace_back(std::move(argv), std::move(cwd));
  }));
  ASSERT_TRUE(first.build_with(std::move(primary), TestConfig::standard(identifier), false));

  auto second_platform =
      std::make_shared<headless::Platform>(std::vector<std::string>{test::exe, test::link}, "/home/user");
  bool second_setup = false;
  Builder second(second_platform);
  second.facility(single_instance([](App&, std::vector<std::string>, std::string) {}))
      .facility(deep_link())
      .setup([&](App&) -> Result<void> {
        second_setup = true;
        return {};
      });
  auto built = second.build(TestConfig::standard(identifier).embedded());
  ASSERT_TRUE(built) << built.error().description;
  EXPECT_TRUE(built->handed_over);
  EXPECT_FALSE(built->app.has_value());
  EXPECT_FALSE(second_setup);

  EXPECT_TRUE(handed.empty()) << "waits for the primary's main thread";
  ASSERT_TRUE(first.platform->pump_until([&] { return !handed.empty(); }));
  EXPECT_EQ(handed[0].first, (std::vector<std::string>{test::exe, test::link}));
  EXPECT_EQ(handed[0].second, "/home/user");
}

TEST(SingleInstance, ClaimEndsWithThePrimary) {
  const std::string identifier = "com.example.single-instance-ends";
  auto build = [&] {
    Builder builder(std::make_shared<headless::Platform>());
    builder.facility(single_instance([](App&, std::vector<std::string>, std::string) {}));
    auto built = builder.build(TestConfig::standard(identifier).embedded());
    EXPECT_TRUE(built);
    return built ? std::move(*built) : Built{};
  };
  {
    Built first = build();
    EXPECT_FALSE(first.handed_over);
    EXPECT_TRUE(build().handed_over);
    EXPECT_TRUE(first.app->run());
  }
  EXPECT_FALSE(build().handed_over) << "the first application is gone";
}

TEST(SingleInstance, AStartOverTheLimitGoesOverAsItsExecutableAloneOnBothEnds) {
  const std::string identifier = "com.example.single-instance-limit";
  const std::string cwd = "/home/user";
  TestApp first;
  std::vector<std::vector<std::string>> handed;
  Builder primary(first.platform);
  SecondStartCallback record = [&](App&, std::vector<std::string> argv, std::string) {
    handed.push_back(std::move(argv));
  };
  primary.facility(single_instance(record));
  ASSERT_TRUE(first.build_with(std::move(primary), TestConfig::standard(identifier), false));

  const std::size_t room = platform::max_second_start_size - platform::second_start_size({test::exe, ""}, cwd);
  const std::vector<std::string> at_the_limit{test::exe, std::string(room, 'a')};
  std::vector<std::string> repeated_link(20001, "quenlix://auth?code=" + std::string(43, 'T'));
  repeated_link[0] = test::exe;
  const std::vector<std::vector<std::string>> over{{test::exe, std::string(room + 1, 'a')}, repeated_link};
  auto second_start = [&](std::vector<std::string> argv) {
    Builder second(std::make_shared<headless::Platform>(std::move(argv), cwd));
    second.facility(single_instance({}));
    auto built = second.build(TestConfig::standard(identifier).embedded());
    ASSERT_TRUE(built && built->handed_over);
  };
  second_start(at_the_limit);
  for (const auto& argv : over) second_start(argv);
  ASSERT_TRUE(first.platform->pump_until([&] { return handed.size() == 1 + over.size(); }));
  EXPECT_EQ(handed[0], at_the_limit);
  for (std::size_t i = 1; i < handed.size(); ++i) EXPECT_EQ(handed[i], std::vector<std::string>{test::exe});
}

}  // namespace
}  // namespace fw
