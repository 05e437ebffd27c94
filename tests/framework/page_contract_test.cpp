// The page texts and the page set as the core makes them for each transport. What the
// texts do in a page is shown by bridge_contract_test.cpp.
#include "page_contract.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "test_app.hpp"

namespace fw::detail {
namespace {

using platform::Transport;
const PageNames& names = test::page_names;

TEST(LocalAddress, OnlyThePageSetOfTheTransportIsLocal) {
  const struct {
    Transport transport;
    const char* url;
    bool local;
  } cases[] = {
      {Transport::webkit, "probe-app://localhost/index.html", true},
      {Transport::webkit, "PROBE-APP://LOCALHOST/index.html", true},
      {Transport::webkit, "probe-app://localhost/", true},
      {Transport::webkit, "probe-app://elsewhere/index.html", false},
      {Transport::webkit, "probe-app://localhost:8080/index.html", false},
      {Transport::webkit, "https://probe.localhost/index.html", false},
      {Transport::webview2, "https://probe.localhost/index.html", true},
      {Transport::webview2, "https://PROBE.localhost/", true},
      {Transport::webview2, "http://probe.localhost/index.html", false},
      {Transport::webview2, "https://probe.localhost:444/index.html", false},
      {Transport::webview2, "https://probe.localhost.example/index.html", false},
      {Transport::webview2, "probe-app://localhost/index.html", false},
      {Transport::webview2, "about:blank", false},
      {Transport::webview2, "", false},
      {Transport::webview2, "not a url", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_local_address(local_origin(c.transport, names), c.url), c.local) << c.url;
  }
}

TEST(PageSet, EveryFileHasItsTypeAndAPathBecomesAnAddressOfTheLocalOrigin) {
  const std::vector<EmbeddedFile> page_set = {
      {"/index.html", "<p>"}, {"app.js", "1"}, {"/a/style.css", ""}, {"/m.mjs", ""}, {"/old.htm", ""},
      {"/data.json", "{}"},   {"/i.svg", ""},  {"/i.png", ""},       {"/favicon.ico", ""},
      {"/f.woff2", ""},       {"/blob.bin", ""}};
  const auto page = page_setup(Transport::webview2, names, {}, page_set, "key");
  const struct {
    const char* path;
    const char* content_type;
  } cases[] = {
      {"/", "text/html; charset=utf-8"},           {"/index.html", "text/html; charset=utf-8"},
      {"/app.js", "text/javascript; charset=utf-8"}, {"/a/style.css", "text/css; charset=utf-8"},
      {"/m.mjs", "text/javascript; charset=utf-8"}, {"/old.htm", "text/html; charset=utf-8"},
      {"/data.json", "application/json"},          {"/i.svg", "image/svg+xml"},
      {"/i.png", "image/png"},                     {"/favicon.ico", "image/x-icon"},
      {"/f.woff2", "font/woff2"},                  {"/blob.bin", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    const platform::PageFile* file = page.find(c.path);
    ASSERT_NE(file, nullptr) << c.path;
    EXPECT_EQ(file->content_type(), c.content_type) << c.path;
  }
  EXPECT_EQ(page.find("/missing.html"), nullptr);
  EXPECT_EQ(page.find("/INDEX.html"), nullptr);
  EXPECT_EQ(page.address("/index.html"), "https://probe.localhost/index.html");
  EXPECT_EQ(page.address("https://app.example.com/"), "https://app.example.com/");
  EXPECT_EQ(page_setup(Transport::webkit, names, {}, page_set, "key").address("/index.html"),
            "probe-app://localhost/index.html");
}

// The scripts are finished in one pass: no placeholder is left in any of them, on either
// transport, and the key and a facility's names are in.
TEST(PageTexts, EveryPlaceholderIsFilledInEveryDocumentScript) {
  const std::regex placeholder("@[A-Z_]+@");
  for (const Transport transport : {Transport::webkit, Transport::webview2}) {
    const auto page = page_setup(transport, names, {true, {"if (!window.@GLOBAL@) return;"}}, {}, "k3y");
    std::string all;
    for (const auto& script : page.document_scripts) {
      EXPECT_FALSE(std::regex_search(script.source, placeholder)) << script.source;
      all += script.source;
    }
    EXPECT_NE(all.find("k3y"), std::string::npos);
    EXPECT_NE(all.find("if (!window." + names.global + ") return;"), std::string::npos);
  }
}

}  // namespace
}  // namespace fw::detail
