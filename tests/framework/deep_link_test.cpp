// The deep-link facility: which command line is a link, and where a handed-over one goes.
#include <gtest/gtest.h>

#include "framework/facilities.hpp"
#include "test_app.hpp"

namespace fw {
namespace {

using test::TestApp;
using test::TestConfig;
using test::exe;
using test::link;

TEST(DeepLink, AcceptsOnlyOneLinkOfAConfiguredScheme) {
  struct Case {
    std::vector<std::string> argv;
    std::optional<std::string> current;  // the accepted link as a URL text
  };
  const Case cases[] = {
      {{exe, link}, link},
      {{exe, "QUENLIX://auth?code=abc"}, link},  // the scheme is lower-cased by parsing
      {{exe, "quenlix://AUTH/path?code=1"}, "quenlix://AUTH/path?code=1"},
      {{exe}, std::nullopt},
      {{exe, link, "--extra"}, std::nullopt},
      {{link}, std::nullopt},
      {{exe, "https://app.example.com/"}, std::nullopt},
      {{exe, "quenlix"}, std::nullopt},
      {{exe, "quenlixx://auth"}, std::nullopt},
      {{exe, ""}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.argv));
    auto platform = std::make_shared<headless::Platform>(c.argv);
    Builder builder(platform);
    builder.facility(deep_link());
    auto built = builder.build(TestConfig::standard().embedded());
    ASSERT_TRUE(built) << built.error().description;
    auto current = built->app->facility<DeepLink>()->current();
    if (c.current) {
      ASSERT_TRUE(current.has_value());
      ASSERT_EQ(current->size(), 1u);
      EXPECT_EQ(current->front().href(), *c.current);
    } else {
      EXPECT_FALSE(current.has_value());
    }

    // The same rule for a handed-over command line.
    auto* links = built->app->facility<DeepLink>();
    EXPECT_EQ(links->handle_cli_arguments(c.argv), c.current.has_value());
  }
}

TEST(DeepLink, HandedOverLinkReachesListenersAndThePage) {
  TestApp t;
  Builder builder(t.platform);
  builder.facility(deep_link());
  ASSERT_TRUE(t.build_with(std::move(builder), TestConfig::standard()));
  auto* links = t.app->facility<DeepLink>();
  std::vector<std::string> heard;
  links->on_open_url([&](const std::vector<url::Url>& urls) {
    for (const auto& u : urls) heard.push_back(u.href());
  });
  ASSERT_TRUE(t.answer(t.page().listen("deep-link://new-url")).ok);

  EXPECT_FALSE(links->handle_cli_arguments({exe, "mailto:someone@example.com"}));
  EXPECT_TRUE(links->handle_cli_arguments({exe, link}));
  EXPECT_EQ(heard, (std::vector<std::string>{link}));
  EXPECT_EQ(t.page().received("deep-link://new-url"), (std::vector<Json>{Json::array({link})}));
  EXPECT_EQ(links->current()->front().href(), link);
}

}  // namespace
}  // namespace fw
