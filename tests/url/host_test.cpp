// Hosts of special URLs: domains (with IDNA), IPv4 in all its forms, IPv6.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "framework/url.hpp"

namespace fw::url {
namespace {

struct HostCase {
  const char* host;    // as written after "http://"
  const char* parsed;  // the serialised host, or nullptr when parsing fails
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << '"' << c.host << '"'; }

class HostParses : public testing::TestWithParam<HostCase> {};

TEST_P(HostParses, ToItsSerialisation) {
  const HostCase& c = GetParam();
  auto url = parse(std::string("http://") + c.host + "/");
  if (c.parsed == nullptr) {
    EXPECT_FALSE(url) << "parsed as " << url->href();
    return;
  }
  ASSERT_TRUE(url) << url.error().description;
  EXPECT_EQ(url->host(), c.parsed);
}

INSTANTIATE_TEST_SUITE_P(Domains, HostParses, testing::Values(
    HostCase{"EXAMPLE.com", "example.com"},
    HostCase{"a%41.com", "aa.com"},
    HostCase{"-abc-.com", "-abc-.com"},
    HostCase{"a..b", "a..b"},
    HostCase{"09.com", "09.com"},
    HostCase{"ex ample.com", nullptr},
    HostCase{"a%20b.com", nullptr},
    HostCase{"a%zz", nullptr},
    HostCase{"a%00b", nullptr},
    HostCase{"a^b", nullptr},
    HostCase{"a|b", nullptr},
    HostCase{"a%7Fb", nullptr},
    HostCase{"%", nullptr}));

INSTANTIATE_TEST_SUITE_P(Ipv4, HostParses, testing::Values(
    HostCase{"127.0.0.1", "127.0.0.1"},
    HostCase{"0x7f.1", "127.0.0.1"},
    HostCase{"127.1", "127.0.0.1"},
    HostCase{"0177.0.0.1", "127.0.0.1"},
    HostCase{"2130706433", "127.0.0.1"},
    HostCase{"0x7F000001", "127.0.0.1"},
    HostCase{"1.2.3.4.", "1.2.3.4"},
    HostCase{"0x", "0.0.0.0"},
    HostCase{"00", "0.0.0.0"},
    HostCase{"4294967295", "255.255.255.255"},
    HostCase{"0xffffffff", "255.255.255.255"},
    HostCase{"1.2.65535", "1.2.255.255"},
    HostCase{"4294967296", nullptr},
    HostCase{"0x100000000", nullptr},
    HostCase{"99999999999999999999999", nullptr},
    HostCase{"256.0.0.1", nullptr},
    HostCase{"1.2.3.256", nullptr},
    HostCase{"1.2.65536", nullptr},
    HostCase{"1.2.3.4.5", nullptr},
    HostCase{"1.2.3.09", nullptr},
    HostCase{"foo.0x4", nullptr},
    HostCase{"foo.09", nullptr},
    HostCase{"1..2", nullptr}));

INSTANTIATE_TEST_SUITE_P(Ipv6, HostParses, testing::Values(
    HostCase{"[::1]", "[::1]"},
    HostCase{"[0:0:0:0:0:0:0:1]", "[::1]"},
    HostCase{"[::]", "[::]"},
    HostCase{"[1:0:0:2::3:0]", "[1::2:0:0:3:0]"},
    HostCase{"[0:0:1:0:0:0:0:0]", "[0:0:1::]"},
    HostCase{"[1:0:1:0:1:0:1:0]", "[1:0:1:0:1:0:1:0]"},
    HostCase{"[1:2:3:4:5:6:7::]", "[1:2:3:4:5:6:7:0]"},
    HostCase{"[ABCD::0001]", "[abcd::1]"},
    HostCase{"[::ffff:192.168.0.1]", "[::ffff:c0a8:1]"},
    HostCase{"[::127.0.0.1]", "[::7f00:1]"},
    HostCase{"[1::2::3]", nullptr},
    HostCase{"[1:2:3:4:5:6:7:8:9]", nullptr},
    HostCase{"[1:2:3:4:5:6:7]", nullptr},
    HostCase{"[:1]", nullptr},
    HostCase{"[1:]", nullptr},
    HostCase{"[12345::]", nullptr},
    HostCase{"[::1.2.3.]", nullptr},
    HostCase{"[::1.2.3.4.5]", nullptr},
    HostCase{"[::1.2.3.04]", nullptr},
    HostCase{"[::1.2.3.256]", nullptr},
    HostCase{"[1:2:3:4:5:6:7:1.2.3.4]", nullptr},
    HostCase{"[::g]", nullptr},
    HostCase{"[]", nullptr}));

#ifdef URL_TESTS_FULL_IDNA
INSTANTIATE_TEST_SUITE_P(International, HostParses, testing::Values(
    HostCase{"b\xC3\xBC" "cher.de", "xn--bcher-kva.de"},
    HostCase{"B\xC3\x9C" "CHER.DE", "xn--bcher-kva.de"},
    HostCase{"%C3%BC.de", "xn--tda.de"},
    HostCase{"fa\xC3\x9F.de", "xn--fa-hia.de"},
    HostCase{"xn--bcher-kva.de", "xn--bcher-kva.de"},
    HostCase{"XN--BCHER-KVA.de", "xn--bcher-kva.de"},
    HostCase{"\xEF\xBC\xA5\xEF\xBC\xB8.com", "ex.com"},          // fullwidth letters
    HostCase{"example\xE3\x80\x82" "com", "example.com"},         // ideographic full stop
    HostCase{"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.1", "127.0.0.1"},  // fullwidth digits
    HostCase{"a\xE2\x80\x8D" "b.com", nullptr},  // a joiner out of context
    HostCase{"%ff.com", nullptr},                 // not UTF-8 once decoded
    HostCase{"\xEF\xBF\xBD.com", nullptr},
    HostCase{"\xE2\x80\x8B", nullptr}));          // maps to nothing: empty host
#endif

// An ASCII domain is only lower-cased, in every build: an "xn--" label is kept as written
// whether or not its punycode is valid, and the rest of the host parser still applies.
INSTANTIATE_TEST_SUITE_P(AsciiPunycode, HostParses, testing::Values(
    HostCase{"a.b.c.xn--pokxncvks", "a.b.c.xn--pokxncvks"},  // invalid punycode
    HostCase{"a.b.c.XN--pokxncvks", "a.b.c.xn--pokxncvks"},
    HostCase{"a.b.c.Xn--pokxncvks", "a.b.c.xn--pokxncvks"},
    HostCase{"10.0.0.xn--pokxncvks", "10.0.0.xn--pokxncvks"},  // does not end in a number: no IPv4
    HostCase{"10.0.0.XN--pokxncvks", "10.0.0.xn--pokxncvks"},
    HostCase{"10.0.0.xN--pokxncvks", "10.0.0.xn--pokxncvks"},
    HostCase{"xn--", "xn--"},
    HostCase{"xn--a.com", "xn--a.com"},
    HostCase{"%78%6E--", "xn--"},
    HostCase{"xn--8i7caa", "xn--8i7caa"},    // decodes to fullwidth letters, which IDNA maps
    HostCase{"xn--zn7c.com", "xn--zn7c.com"},  // decodes to U+FFFD
    HostCase{"xn--1ug.example", "xn--1ug.example"},  // a joiner out of context
    HostCase{"xn--xn--a--gua.pt", "xn--xn--a--gua.pt"},  // decodes to a label beginning "xn--"
    HostCase{"xn--zca.xn--zca", "xn--zca.xn--zca"},  // valid punycode
    HostCase{"xn--pokxncvks.0x1", nullptr},  // ends in a number that is no IPv4 address
    HostCase{"xn--a%25b", nullptr},          // forbidden domain code point
    HostCase{"xn--a b", nullptr}));

TEST(HostParse, AsciiPunycodeInEveryKindOfUrl) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://a.b.c.xn--pokxncvks", "http://a.b.c.xn--pokxncvks/"},
      {"http://10.0.0.XN--pokxncvks", "http://10.0.0.xn--pokxncvks/"},
      {"https://xn--/", "https://xn--/"},
      {"file://xn--/p", "file://xn--/p"},
  };
  for (const auto& [input, href] : cases) {
    auto url = parse(input);
    ASSERT_TRUE(url) << input << ": " << url.error().description;
    EXPECT_EQ(url->href(), href);
  }
}

#ifdef URL_TESTS_FULL_IDNA
// A domain with a non-ASCII code point goes through UTS #46 whole, its "xn--" labels included.
INSTANTIATE_TEST_SUITE_P(NonAsciiPunycode, HostParses, testing::Values(
    HostCase{"xn--zca.\xC3\x9F", "xn--zca.xn--zca"},
    HostCase{"-x.\xC3\x9F", "-x.xn--zca"},  // hyphens and empty labels are not checked
    HostCase{"x..\xC3\x9F", "x..xn--zca"},
    HostCase{"xn--a.\xC3\x9F", nullptr},      // not punycode
    HostCase{"xn--zn7c.\xC3\x9F", nullptr},   // decodes to U+FFFD
    HostCase{"xn--1ug.\xC3\x9F", nullptr},    // a joiner out of context
    HostCase{"xn--u-ccb.\xC3\x9F", nullptr},  // not in normalisation form C
    HostCase{"xn--xn--a--gua.\xC3\xA4", nullptr},  // decodes to "xn--a-\u00E4": must not begin with "xn--"
    HostCase{"XN--XN--A--GUA.\xC3\xA4", nullptr},
    HostCase{"xn--xn--sla.\xC3\xA4", "xn--xn--sla.xn--4ca"}));  // "xn-\u00E4" does not
#else
// Validating a non-ASCII domain needs the Unicode data this build does not carry, so every
// such domain fails with the same clear error.
TEST(HostParse, RefusesInternationalDomainsWithoutIdnaSupport) {
  for (const std::string host : {"b\xC3\xBC" "cher.de", "xn--zca.\xC3\x9F", "%C3%BC.de"}) {
    auto url = parse("http://" + host + "/");
    ASSERT_FALSE(url) << host;
    EXPECT_NE(url.error().description.find("not supported in this build"), std::string::npos) << host;
  }
}
#endif

TEST(HostParse, OpaqueHostsKeepTheirCaseAndEscapes) {
  auto url = parse("quenlix://AUTH%41/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host(), "AUTH%41");
  auto ipv6 = parse("foo://[0:0::1]/");
  ASSERT_TRUE(ipv6);
  EXPECT_EQ(ipv6->host(), "[::1]");
  EXPECT_FALSE(parse("foo://[::1/"));
}

}  // namespace
}  // namespace fw::url
