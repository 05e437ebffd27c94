// Building the application: order of facilities and setup, failed starts (the
// configuration it reads: app_config_test.cpp; the application it makes: app_test.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/facilities.hpp"
#include "test_app.hpp"

namespace fw {
namespace {

using test::TestApp;
using test::TestConfig;

class Recording final : public Facility {
 public:
  Recording(std::string name, std::vector<std::string>& log, bool fails = false)
      : name_(std::move(name)), log_(log), fails_(fails) {}
  std::string_view name() const override { return name_; }
  Result<void> initialize(App&) override {
    log_.push_back(name_);
    if (fails_) return Error{name_ + " cannot start"};
    return {};
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  bool fails_;
};

TEST(Build, InitialisesFacilitiesInOrderThenRunsSetupOnce) {
  std::vector<std::string> log;
  TestApp t;
  Builder builder(t.platform);
  builder.facility(std::make_unique<Recording>("first", log))
      .facility(std::make_unique<Recording>("second", log))
      .setup([&](App&) -> Result<void> {
        log.push_back("setup");
        return {};
      });
  ASSERT_TRUE(t.build_with(std::move(builder), TestConfig::standard(), false));
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "setup"}));
}

TEST(Build, FailedStartGivesTheDescriptionAndStopsThere) {
  struct Case {
    const char* name;
    bool facility_fails;
    bool setup_fails;
    std::string description;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"facility", true, false, "broken cannot start", {"broken"}},
      {"setup", false, true, "the origin is not a URL", {"broken", "setup"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    auto platform = std::make_shared<headless::Platform>();
    Builder builder(platform);
    builder.facility(std::make_unique<Recording>("broken", log, c.facility_fails))
        .setup([&](App&) -> Result<void> {
          log.push_back("setup");
          if (c.setup_fails) return Error{"the origin is not a URL"};
          return {};
        });
    auto built = builder.build(TestConfig::standard().embedded());
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().description, c.description);
    EXPECT_EQ(log, c.log);
  }
}

}  // namespace
}  // namespace fw
