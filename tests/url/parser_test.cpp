// The basic URL parser and serialiser, checked against the URL Standard's own examples and
// cases worked out from its algorithms.
#include <gtest/gtest.h>

#include "framework/url.hpp"

namespace fw::url {
namespace {

struct ParseCase {
  const char* input;
  const char* base;  // nullptr: no base
  const char* href;  // nullptr: the parse fails
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << '"' << c.input << "\" against " << (c.base ? c.base : "no base");
}

class Parses : public testing::TestWithParam<ParseCase> {};

TEST_P(Parses, ToTheStandardsHref) {
  const ParseCase& c = GetParam();
  std::optional<Url> base;
  if (c.base != nullptr) {
    auto parsed_base = parse(c.base);
    ASSERT_TRUE(parsed_base) << parsed_base.error().description;
    base = *parsed_base;
  }
  auto url = parse(c.input, base ? &*base : nullptr);
  if (c.href == nullptr) {
    ASSERT_FALSE(url) << "parsed as " << url->href();
    EXPECT_EQ(url.error().description.rfind("invalid URL: ", 0), 0u) << url.error().description;
    return;
  }
  ASSERT_TRUE(url) << url.error().description;
  EXPECT_EQ(url->href(), c.href);
  // A serialised URL parses back to itself.
  auto again = parse(url->href());
  ASSERT_TRUE(again) << again.error().description;
  EXPECT_EQ(again->href(), url->href());
}

INSTANTIATE_TEST_SUITE_P(Special, Parses, testing::Values(
    ParseCase{"https://example.com", nullptr, "https://example.com/"},
    ParseCase{"HTTPS://EXAMPLE.COM:443/a", nullptr, "https://example.com/a"},
    ParseCase{"http://example.com:0080/", nullptr, "http://example.com/"},
    ParseCase{"http://example.com:/", nullptr, "http://example.com/"},
    ParseCase{"http://example.com:65535/", nullptr, "http://example.com:65535/"},
    ParseCase{"http://example.com:65536/", nullptr, nullptr},
    ParseCase{"http://example.com:99999999999999999999/", nullptr, nullptr},
    ParseCase{"http://example.com:8a/", nullptr, nullptr},
    ParseCase{"https://:@example.com/", nullptr, "https://example.com/"},
    ParseCase{"https://a@b@example.com/", nullptr, "https://a%40b@example.com/"},
    ParseCase{"https://a:b:c@example.com/", nullptr, "https://a:b%3Ac@example.com/"},
    ParseCase{"https://us er:p[w]@example.com/", nullptr, "https://us%20er:p%5Bw%5D@example.com/"},
    ParseCase{"https://user@/", nullptr, nullptr},
    ParseCase{"https://@/", nullptr, nullptr},
    ParseCase{"http:", nullptr, nullptr},
    ParseCase{"https:example.com", nullptr, "https://example.com/"},
    ParseCase{"https:///example.com", nullptr, "https://example.com/"},
    ParseCase{"https://example.com\\a\\b", nullptr, "https://example.com/a/b"},
    ParseCase{" \x01https://example.com/ \x1f", nullptr, "https://example.com/"},
    ParseCase{"ht\ntps://exa\tmple.com/a\rb", nullptr, "https://example.com/ab"},
    ParseCase{"https://example.com/a/./b/../c", nullptr, "https://example.com/a/c"},
    ParseCase{"https://example.com/a/%2e%2E/b/%2E", nullptr, "https://example.com/b/"},
    ParseCase{"https://example.com/../..", nullptr, "https://example.com/"},
    ParseCase{"https://example.com/a/..?q", nullptr, "https://example.com/?q"},
    ParseCase{"https://example.com/foo bar/\xC3\xA4", nullptr, "https://example.com/foo%20bar/%C3%A4"},
    ParseCase{"https://example.com/^{}`\"<>|", nullptr, "https://example.com/%5E%7B%7D%60%22%3C%3E|"},
    ParseCase{"https://example.com/?a b'\"<>`#", nullptr, "https://example.com/?a%20b%27%22%3C%3E`#"},
    ParseCase{"https://example.com/#a b`<>\"#", nullptr, "https://example.com/#a%20b%60%3C%3E%22#"},
    ParseCase{"https://example.com/\xFF", nullptr, "https://example.com/%EF%BF%BD"}));

INSTANTIATE_TEST_SUITE_P(NonSpecial, Parses, testing::Values(
    ParseCase{"quenlix://auth?code=abc", nullptr, "quenlix://auth?code=abc"},
    ParseCase{"QUENLIX://AUTH/x", nullptr, "quenlix://AUTH/x"},
    ParseCase{"foo://host:99/p?'q'#f", nullptr, "foo://host:99/p?'q'#f"},
    ParseCase{"foo://a%20b\xC3\xA4/", nullptr, "foo://a%20b%C3%A4/"},
    ParseCase{"foo://ex ample/", nullptr, nullptr},
    ParseCase{"foo://a<b/", nullptr, nullptr},
    ParseCase{"foo://", nullptr, "foo://"},
    ParseCase{"foo:///x", nullptr, "foo:///x"},
    ParseCase{"foo:/x", nullptr, "foo:/x"},
    ParseCase{"sc://a/b/../c", nullptr, "sc://a/c"},
    ParseCase{"sc://a\\b/", nullptr, nullptr},
    ParseCase{"web+demo:/.//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
    ParseCase{"non-special:/..//p", nullptr, "non-special:/.//p"},
    ParseCase{"mailto:Someone@Example.com", nullptr, "mailto:Someone@Example.com"},
    ParseCase{"data:text/plain,a b", nullptr, "data:text/plain,a b"},
    ParseCase{"sc:a ?q", nullptr, "sc:a%20?q"},
    ParseCase{"sc:a  #f", nullptr, "sc:a %20#f"},
    ParseCase{"sc:\x7F\xC3\xA4", nullptr, "sc:%7F%C3%A4"},
    ParseCase{"1sc:x", nullptr, nullptr},
    ParseCase{"", nullptr, nullptr}));

INSTANTIATE_TEST_SUITE_P(Relative, Parses, testing::Values(
    ParseCase{"c", "https://example.com/a/b?q#f", "https://example.com/a/c"},
    ParseCase{"../c", "https://example.com/a/b?q#f", "https://example.com/c"},
    ParseCase{"/c", "https://example.com/a/b?q#f", "https://example.com/c"},
    ParseCase{"//other.org/x", "https://example.com/a/b?q#f", "https://other.org/x"},
    ParseCase{"\\\\other.org\\x", "https://example.com/a/b?q#f", "https://other.org/x"},
    ParseCase{"?x", "https://example.com/a/b?q#f", "https://example.com/a/b?x"},
    ParseCase{"#g", "https://example.com/a/b?q#f", "https://example.com/a/b?q#g"},
    ParseCase{"", "https://example.com/a/b?q#f", "https://example.com/a/b?q"},
    ParseCase{"https:c", "https://example.com/a/b", "https://example.com/a/c"},
    ParseCase{"http:c", "https://example.com/a/b", "http://c/"},
    ParseCase{"c", "foo://h/a/b", "foo://h/a/c"},
    ParseCase{"#f", "mailto:x?y", "mailto:x?y#f"},
    ParseCase{"y", "mailto:x", nullptr},
    ParseCase{"y", nullptr, nullptr}));

INSTANTIATE_TEST_SUITE_P(File, Parses, testing::Values(
    ParseCase{"file:///C:/a/../..", nullptr, "file:///C:/"},
    ParseCase{"file://localhost/etc", nullptr, "file:///etc"},
    ParseCase{"file://LOCALHOST/etc", nullptr, "file:///etc"},
    ParseCase{"file://host/share", nullptr, "file://host/share"},
    ParseCase{"file:c:\\foo\\bar", nullptr, "file:///c:/foo/bar"},
    ParseCase{"file:///c|/x", nullptr, "file:///c:/x"},
    ParseCase{"file://C|/x", nullptr, "file:///C:/x"},
    ParseCase{"file:/x", nullptr, "file:///x"},
    ParseCase{"file:x", nullptr, "file:///x"},
    ParseCase{"file:", nullptr, "file:///"},
    ParseCase{"file://[::1]/x", nullptr, "file://[::1]/x"},
    ParseCase{"file://exa mple/", nullptr, nullptr},
    ParseCase{"/y", "file:///C:/dir/file", "file:///C:/y"},
    ParseCase{"y", "file:///C:/dir/file", "file:///C:/dir/y"},
    ParseCase{"..\\..\\..\\z", "file:///C:/dir/file", "file:///C:/z"},
    ParseCase{"?q", "file:///C:/dir/file", "file:///C:/dir/file?q"},
    ParseCase{"", "file:///C:/dir/file?q#f", "file:///C:/dir/file?q"},
    ParseCase{"d|/x", "file:///C:/dir/file", "file:///d:/x"},
    ParseCase{"//h/x", "file:///C:/dir/file", "file://h/x"},
    ParseCase{"file:y", "file://host/dir/file", "file://host/dir/y"}));

TEST(UrlParts, AreExposedAsTheParserLeavesThem) {
  auto url = parse("HTTPS://us%65r:pa%20ss@EXAMPLE.com:8443/a/b?q=1#frag");
  ASSERT_TRUE(url) << url.error().description;
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->username(), "us%65r");
  EXPECT_EQ(url->password(), "pa%20ss");
  EXPECT_EQ(url->host(), "example.com");
  EXPECT_EQ(url->port(), 8443);
  EXPECT_EQ(url->pathname(), "/a/b");
  EXPECT_EQ(url->query(), "q=1");
  EXPECT_EQ(url->fragment(), "frag");
  EXPECT_TRUE(url->is_special());
  EXPECT_FALSE(url->has_opaque_path());

  // A lone "?" or "#" gives an empty query or fragment, not an absent one.
  auto empty = parse("https://example.com/?#");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->query(), "");
  EXPECT_EQ(empty->fragment(), "");
  auto none = parse("https://example.com/");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->query(), std::nullopt);
  EXPECT_EQ(none->fragment(), std::nullopt);
  EXPECT_EQ(none->port(), std::nullopt);

  auto opaque = parse("mailto:a@b.c");
  ASSERT_TRUE(opaque);
  EXPECT_TRUE(opaque->has_opaque_path());
  EXPECT_EQ(opaque->host(), std::nullopt);
  EXPECT_EQ(opaque->pathname(), "a@b.c");

  auto file = parse("file:///x");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->host(), "");  // present and empty
}

TEST(UrlParse, FailuresNameTheirCause) {
  const struct {
    const char* input;
    const char* description;
  } cases[] = {
      {"no-scheme", "invalid URL: missing scheme"},
      {"https://example.com:70000/", "invalid URL: port out of range"},
      {"https://example.com:12ab/", "invalid URL: invalid port"},
      {"https:///", "invalid URL: host missing"},
      {"https://[::1/", "invalid URL: unclosed IPv6 address"},
  };
  for (const auto& c : cases) {
    auto url = parse(c.input);
    ASSERT_FALSE(url) << c.input;
    EXPECT_EQ(url.error().description, c.description) << c.input;
  }
}

TEST(UrlOrigin, SerialisesTupleOriginsAndNullForOpaqueOnes) {
  const struct {
    const char* input;
    const char* origin;
  } cases[] = {
      {"https://example.com:8443/x?y#z", "https://example.com:8443"},
      {"https://user:pw@EXAMPLE.com:443/", "https://example.com"},
      {"ws://h:80/", "ws://h"},
      {"ftp://h:21/", "ftp://h"},
      {"http://[::1]:81/", "http://[::1]:81"},
      {"blob:https://example.com:443/uuid", "https://example.com"},
      {"blob:foo://x/uuid", "null"},
      {"blob:not a url", "null"},
      {"file:///etc/hosts", "null"},
      {"quenlix://auth?code=x", "null"},
      {"data:text/plain,x", "null"},
  };
  for (const auto& c : cases) {
    auto url = parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->origin(), c.origin) << c.input;
  }
}

}  // namespace
}  // namespace fw::url
