// The application's configuration: app.json read into the config, and the starts it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_core.hpp"
#include "bridge_message.hpp"
#include "embedded_scripts.hpp"
#include "page_contract.hpp"
#include "framework/facilities.hpp"
#include "test_app.hpp"

namespace fw {
namespace {

using test::TestApp;
using test::TestConfig;

// The standard configuration with another app.json.
TestConfig with_app_json(const std::string& app_json) {
  const TestConfig standard = TestConfig::standard();
  TestConfig config;
  for (const auto& file : standard.embedded().files) {
    config.file(std::string(file.path), file.path == "app.json" ? app_json : std::string(file.content));
  }
  return config;
}

TEST(AppConfig, ConfigurationThatDoesNotParseNamesTheFile) {
  const std::string broken = R"({"identifier": )";
  struct Case {
    std::string path;
    std::string named;
  };
  const Case cases[] = {
      {"app.json", "app.json"},
      {"permissions/app.json", "permissions/app.json"},
      {"capabilities/page.json", "capabilities/page.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TestConfig config;
    const TestConfig standard = TestConfig::standard();
    for (const auto& file : standard.embedded().files) {
      config.file(std::string(file.path), file.path == c.path ? broken : std::string(file.content));
    }
    auto built = Builder(std::make_shared<headless::Platform>()).build(config.embedded());
    ASSERT_FALSE(built);
    EXPECT_NE(built.error().description.find("configuration file " + c.named + " does not parse"), std::string::npos)
        << built.error().description;
  }
}

TEST(AppConfig, AppJsonIsReadIntoTheConfig) {
  TestConfig config;
  config.file("app.json", R"({"productName":"Quenlix","version":"0.2.0","identifier":"com.quenlix.desktop",
      "security":{"globalBridge":true,"csp":null,"freezePrototype":false},
      "facilities":{"deep-link":{"desktop":{"schemes":["quenlix"]}}},
      "bundle":{"icons":["icons/32x32.png","icons/icon.ico"]}})");
  auto built = Builder(std::make_shared<headless::Platform>()).build(config.embedded());
  ASSERT_TRUE(built) << built.error().description;
  const Config& read = built->app->config();
  EXPECT_EQ(read.product_name, "Quenlix");
  EXPECT_EQ(read.version, "0.2.0");
  EXPECT_EQ(read.identifier, "com.quenlix.desktop");
  EXPECT_TRUE(read.security.global_bridge);
  EXPECT_EQ(read.facilities["deep-link"]["desktop"]["schemes"][0], "quenlix");
  // Without a "page" member the framework's own names.
  EXPECT_EQ(read.page.global, "fw");
  EXPECT_EQ(read.page.local_scheme, "fw-app");
  EXPECT_EQ(read.page.local_host, "fw.localhost");
}

// The version becomes the packages' versions and the numbers of the Windows version resource.
TEST(AppConfig, VersionIsThreeNumbersOrTheStartFails) {
  struct Case {
    const char* version;
    bool taken;
  };
  const Case cases[] = {
      {"0.2.0", true}, {"10.0.12345", true}, {"", true},  // empty: no version given
      {"0.2", false},  {"0.2.0.1", false},   {"v0.2.0", false}, {"0.2.0-beta", false},
      {"0..2", false}, {"1.2.", false},      {".1.2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TestConfig config;
    config.file("app.json", std::string(R"({"identifier":"com.example.test","version":")") + c.version + "\"}");
    auto built = Builder(std::make_shared<headless::Platform>()).build(config.embedded());
    if (c.taken) {
      ASSERT_TRUE(built) << built.error().description;
      EXPECT_EQ(built->app->config().version, c.version);
    } else {
      ASSERT_FALSE(built);
      EXPECT_EQ(built.error().description,
                std::string(R"(app.json: "version" must be MAJOR.MINOR.PATCH, three numbers (is ")") + c.version + "\")");
    }
  }
}

// The names go into scripts and addresses as written: only plain ones are taken.
TEST(AppConfig, PageNamesAreReadAndOnlyPlainOnesTaken) {
  struct Case {
    std::string page;
    std::string refusal;  // empty: taken
  };
  const Case cases[] = {
      {R"({"global":"$app_2","localScheme":"x-app+1.0","localHost":"x-1.localhost"})", ""},
      {R"({"global":"2app"})", R"("global" must be a JavaScript identifier)"},
      {R"({"global":"a.b"})", R"("global" must be a JavaScript identifier)"},
      {R"({"global":"x'y"})", R"("global" must be a JavaScript identifier)"},
      {R"({"global":""})", R"("global" must be a JavaScript identifier)"},
      {R"({"localScheme":"X-APP"})", R"("localScheme" must be a URL scheme in lower case)"},
      {R"({"localScheme":"1app"})", R"("localScheme" must be a URL scheme in lower case)"},
      {R"({"localScheme":"app:"})", R"("localScheme" must be a URL scheme in lower case)"},
      {R"({"localHost":"a/b.localhost"})", R"("localHost" must be a host name in lower case)"},
      {R"({"localHost":""})", R"("localHost" must be a host name in lower case)"},
      {R"({"global":5})", "app.json, page"},
      {R"("quenlix")", R"("page" must be an object)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    TestConfig config;
    config.file("app.json", R"({"identifier":"com.example.test","page":)" + c.page + "}");
    auto built = Builder(std::make_shared<headless::Platform>()).build(config.embedded());
    if (c.refusal.empty()) {
      ASSERT_TRUE(built) << built.error().description;
      EXPECT_EQ(built->app->config().page.global, "$app_2");
      EXPECT_EQ(built->app->config().page.local_scheme, "x-app+1.0");
      EXPECT_EQ(built->app->config().page.local_host, "x-1.localhost");
    } else {
      ASSERT_FALSE(built);
      EXPECT_NE(built.error().description.find(c.refusal), std::string::npos) << built.error().description;
    }
  }
}

// The switches no platform carries out start only with the value that says so; the start
// fails naming the switch otherwise.
TEST(AppConfig, SecuritySwitchesNothingCarriesOutAreRefusedUnlessOff) {
  struct Case {
    const char* security;
    const char* refusal;  // empty: the start goes on
  };
  const Case cases[] = {
      {R"({"globalBridge":true,"csp":null,"freezePrototype":false,"assetProtocol":false,"isolation":false})", ""},
      {R"({})", ""},
      {R"({"globalBridge":false})", ""},
      {R"({"csp":"default-src 'self'"})", R"(app.json, security: "csp" is not supported and must be null)"},
      {R"({"freezePrototype":true})", R"(app.json, security: "freezePrototype" is not supported and must be false)"},
      {R"({"assetProtocol":true})", R"(app.json, security: "assetProtocol" is not supported and must be false)"},
      {R"({"isolation":true})", R"(app.json, security: "isolation" is not supported and must be false)"},
      {R"({"isolation":"no"})", R"(app.json, security: "isolation" is not supported and must be false)"},
      {R"({"dangerousRemoteDomainIpcAccess":[]})", R"(app.json, security: unknown switch "dangerousRemoteDomainIpcAccess")"},
      {R"({"globalBridge":"yes"})", R"(app.json, security: "globalBridge" must be true or false)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.security);
    const TestConfig config = with_app_json(R"({"identifier":"com.example.test","security":)" + std::string(c.security) + "}");
    auto built = Builder(std::make_shared<headless::Platform>()).build(config.embedded());
    if (std::string_view(c.refusal).empty()) {
      EXPECT_TRUE(built) << built.error().description;
    } else {
      ASSERT_FALSE(built);
      EXPECT_EQ(built.error().description.substr(0, std::string_view(c.refusal).size()), c.refusal)
          << built.error().description;
    }
  }
}

// "globalBridge" decides whether a page gets the bridge and the facilities' scripts.
TEST(AppConfig, GlobalBridgeDecidesWhetherPagesGetTheBridge) {
  for (const bool bridge : {true, false}) {
    SCOPED_TRACE(bridge ? "globalBridge true" : "globalBridge false");
    TestApp t;
    Builder builder(t.platform);
    builder.facility(opener());
    const std::string security = bridge ? "true" : "false";
    ASSERT_TRUE(t.build_with(std::move(builder),
                             with_app_json(R"({"identifier":"com.example.test","security":{"globalBridge":)" + security +
                                           "}}")));
    const auto has = [&t](const std::string& text) {
      const auto& scripts = t.page().page_setup().document_scripts;
      return std::any_of(scripts.begin(), scripts.end(),
                         [&](const platform::DocumentScript& s) { return s.source.find(text) != std::string::npos; });
    };
    const PageNames& names = t.app->config().page;
    EXPECT_EQ(has(detail::bridge_script(names, detail::CoreAccess::of(*t.app)->bridge_key, {})), bridge);
    EXPECT_EQ(has(detail::with_page_names(detail::opener_click_js(), names)), bridge);
  }
}

TEST(AppConfig, WindowsAreMadeInCodeSoAListedOneIsRefused) {
  for (const char* windows : {R"([{"label":"main"}])", R"({})"}) {
    SCOPED_TRACE(windows);
    const TestConfig config = with_app_json(R"({"identifier":"com.example.test","windows":)" + std::string(windows) + "}");
    auto built = Builder(std::make_shared<headless::Platform>()).build(config.embedded());
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().description, R"(app.json: "windows" must be an empty list: windows are made in code)");
  }
}

}  // namespace
}  // namespace fw
