// The URL opener facility: the system's failure, and the page's link-click script.
#include <gtest/gtest.h>

#include "framework/facilities.hpp"
#include "test_app.hpp"

namespace fw {
namespace {

using test::TestApp;
using test::TestConfig;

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
