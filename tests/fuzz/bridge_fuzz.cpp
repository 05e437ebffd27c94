// Feeds arbitrary bytes to a headless application as bridge messages posted by its page.
// Half the inputs are wrapped so that they carry the application's key and reach the
// decoding of commands and arguments; the rest are posted as they are.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/app.hpp"
#include "framework/facilities.hpp"
#include "framework/headless.hpp"

namespace {

constexpr std::string_view app_json = R"({"identifier":"com.example.fuzz",
  "facilities":{"deep-link":{"desktop":{"schemes":["quenlix"]}}}})";
constexpr std::string_view manifest = R"({"permissions":[
  {"identifier":"allow-text","commands":{"allow":["text"]}}]})";
constexpr std::string_view capability = R"({"identifier":"page","windows":["main"],
  "remote":{"urls":["https://app.example.com/*"]},
  "permissions":["allow-text","core:event:allow-listen","core:event:allow-unlisten","core:event:allow-emit",
                 "deep-link:allow-get-current","opener:allow-open-url"]})";

struct Fixture {
  std::shared_ptr<fw::headless::Platform> platform = std::make_shared<fw::headless::Platform>();
  std::optional<fw::App> app;
  fw::headless::Page* page = nullptr;

  // A fresh window now and then, so that what the page recorded stays small.
  void renew_window() {
    if (page != nullptr) platform->close_window("main");
    fw::WindowSettings settings;
    settings.label = "main";
    settings.url = "https://app.example.com/";
    if (!app->create_window(settings)) __builtin_trap();
    page = platform->page("main");
  }

  Fixture() {
    fw::EmbeddedConfig config;
    config.files = {{"app.json", app_json}, {"permissions/app.json", manifest}, {"capabilities/page.json", capability}};
    fw::Builder builder(platform);
    builder.facility(fw::deep_link()).facility(fw::opener()).command_handler([](fw::CommandCall& call) {
      if (call.invoke.command != "text") return false;
      auto optional = fw::optional_text_arg(call.invoke, "key");
      auto required = fw::required_text_arg(call.invoke, "challenge");
      if (!required) {
        call.responder.reject(required.error().description);
      } else {
        call.responder.resolve(optional && *optional ? **optional : *required);
      }
      return true;
    });
    auto built = builder.build(config);
    if (!built || !built->app) __builtin_trap();
    app = built->app;
    renew_window();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Fixture fixture;
  static unsigned inputs = 0;
  if (++inputs % 256 == 0) fixture.renew_window();
  std::string input(reinterpret_cast<const char*>(data), size);
  if (!input.empty() && (input[0] & 1) != 0) {
    // {"key":..., "id":..., then the rest of the input as the remaining members.
    input = R"({"key":")" + fixture.page->page_setup().bridge_key + R"(","id":1,)" + input.substr(1);
  }
  const auto before = fixture.page->delivered().size();
  fixture.page->post_raw(input);
  fixture.platform->pump();
  // At most one answer per message; events go to listeners the page registered itself.
  std::size_t answers = 0;
  const auto delivered = fixture.page->delivered();
  for (auto i = before; i < delivered.size(); ++i) answers += delivered[i].contains("id") ? 1 : 0;
  if (answers > 1) __builtin_trap();
  return 0;
}
