// The facilities: deep links, single instance, URL opener.
#include <gtest/gtest.h>

#include "framework/facilities.hpp"
#include "test_app.hpp"

namespace fw {
namespace {

using test::TestApp;
using test::TestConfig;

const std::string exe = "/usr/bin/quenlix";
const std::string link = "quenlix://auth?code=abc";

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

  auto second_platform = std::make_shared<headless::Platform>(std::vector<std::string>{exe, link}, "/home/user");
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
  EXPECT_EQ(handed[0].first, (std::vector<std::string>{exe, link}));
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

  const std::size_t room = platform::max_second_start_size - platform::second_start_size({exe, ""}, cwd);
  const std::vector<std::string> at_the_limit{exe, std::string(room, 'a')};
  std::vector<std::string> repeated_link(20001, "quenlix://auth?code=" + std::string(43, 'T'));
  repeated_link[0] = exe;
  const std::vector<std::vector<std::string>> over{{exe, std::string(room + 1, 'a')}, repeated_link};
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
  for (std::size_t i = 1; i < handed.size(); ++i) EXPECT_EQ(handed[i], std::vector<std::string>{exe});
}

TEST(SecondStart, TextsSurviveTheirWireFormAndRaggedDataIsRefused) {
  const std::vector<std::string> texts{"", "quenlix://auth?code=x", std::string("a\0b", 3), "ğ"};
  const std::string wire = platform::encode_texts(texts);
  EXPECT_EQ(platform::decode_texts(wire), texts);
  EXPECT_EQ(platform::decode_texts(""), std::vector<std::string>{});
  for (const std::size_t cut : {std::size_t{1}, std::size_t{3}, wire.size() - 1}) {
    EXPECT_FALSE(platform::decode_texts(std::string_view(wire).substr(0, cut))) << "cut at " << cut;
  }
}

TEST(Opener, FailureCarriesTheSystemsDescriptionAndCode) {
  TestApp t;
  Builder builder(t.platform);
  builder.facility(opener());
  ASSERT_TRUE(t.build_with(std::move(builder), TestConfig::standard(), false));
  auto* open = t.app->facility<Opener>();
  ASSERT_TRUE(open->open_url("https://example.org/login"));
  t.platform->fail_open(platform::OsError{2, "The system cannot find the file specified."});
  auto failed = open->open_url("https://example.org/again");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().description, "The system cannot find the file specified. (os error 2)");
  EXPECT_EQ(t.platform->opened_urls(), (std::vector<std::string>{"https://example.org/login"}));
}

TEST(Opener, PageScriptIsInstalledAfterTheBridge) {
  TestApp t;
  Builder builder(t.platform);
  builder.facility(opener());
  ASSERT_TRUE(t.build_with(std::move(builder), TestConfig::standard()));
  std::string script;
  for (const auto& document_script : t.page().page_setup().document_scripts) script += document_script.source;
  const auto bridge = script.find("Object.defineProperty(window, '" + test::page_names.global + "'");
  const auto click = script.find("opener:open-url', { url: url.href }");
  ASSERT_NE(bridge, std::string::npos);
  ASSERT_NE(click, std::string::npos);
  EXPECT_LT(bridge, click);
  EXPECT_NE(script.find(t.page().page_setup().bridge_key), std::string::npos);
  EXPECT_EQ(script.find("@BRIDGE_KEY@"), std::string::npos);
  for (const char* placeholder : {"@GLOBAL@", "@POST@", "@RECEIVE@", "@BRIDGE_HANDLER@", "@POST_EVENT@"}) {
    EXPECT_EQ(script.find(placeholder), std::string::npos) << placeholder;
  }
}

}  // namespace
}  // namespace fw
