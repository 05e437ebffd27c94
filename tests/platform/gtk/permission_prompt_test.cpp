#include "permission_prompt.hpp"

#include <gtest/gtest.h>

namespace fw::gtk {
namespace {

TEST(PermissionSite, KeptByOriginAndNamedAsAUserReadsIt) {
  struct Case {
    const char* url;
    const char* origin;  // what the answer is kept under
    const char* site;    // what the prompt names
  };
  const Case cases[] = {
      {"https://example.org/call?x=1#f", "https://example.org", "example.org"},
      {"https://localhost:8443/", "https://localhost:8443", "localhost:8443"},
      {"https://example.org:443/", "https://example.org", "example.org"},
      {"http://localhost:8080/e2e/page.html", "http://localhost:8080", "http://localhost:8080"},
      {"https://xn--bcher-kva.example/", "https://xn--bcher-kva.example", "bücher.example"},
      {"data:text/html,<p>x</p>", "", ""},
      {"about:blank", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(origin_of(c.url), c.origin) << c.url;
    EXPECT_EQ(readable_site(c.url), c.site) << c.url;
  }
}

}  // namespace
}  // namespace fw::gtk
