#include "bridge_glue.hpp"

#include <gtest/gtest.h>

#include "web_context.hpp"

namespace fw::gtk {
namespace {

TEST(JsStringLiteral, EscapesWhatWouldEndOrBreakTheLiteral) {
  const struct {
    std::string text;
    std::string literal;
  } cases[] = {
      {"", R"("")"},
      {R"({"id":1,"ok":true,"value":"a\"b"})", R"("{\"id\":1,\"ok\":true,\"value\":\"a\\\"b\"}")"},
      {"line\nbreak\r\ttab", R"("line\nbreak\r\ttab")"},
      {std::string("nul\0byte", 8), R"("nul\u0000byte")"},
      {"\x1b", R"("\u001b")"},
      {"</script>", R"("</script>")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"ğüş", "\"ğüş\""},
  };
  for (const auto& c : cases) EXPECT_EQ(js_string_literal(c.text), c.literal) << c.text;
}

TEST(ReceiveScript, HandsTheMessageToThePageBridgeAsOneString) {
  EXPECT_EQ(receive_script(R"({"id":3})"),
            R"(window.__quenlixReceive && window.__quenlixReceive("{\"id\":3}");)");
}

TEST(IsLocalUrl, OnlyTheEmbeddedPageSetIsLocal) {
  const struct {
    const char* url;
    bool local;
  } cases[] = {
      {"quenlix-app://localhost/index.html", true},
      {"QUENLIX-APP://LOCALHOST/index.html", true},
      {"quenlix-app://localhost/", true},
      {"quenlix-app://elsewhere/index.html", false},
      {"https://localhost/index.html", false},
      {"about:blank", false},
      {"", false},
      {"not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_url(c.url), c.local) << c.url;
}

}  // namespace
}  // namespace fw::gtk
