#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/service.hpp"
#include "shell/web_rules.hpp"

namespace quenlix {
namespace {

TEST(NavigationRule, AllowsExactlyTheServiceHost) {
  const std::string host = *service_host();
  const std::vector<std::pair<std::string, bool>> cases{
      {std::string(service_origin()), true},
      {"https://" + host + "/rooms/1?x=y#z", true},
      {"http://" + host + ":8080/plain", true},
      {"wss://user:pw@" + host + "/socket", true},
      {"HTTPS://" + host + "/", true},
      {"https://sub." + host + "/", false},
      {"https://" + host + ".example/", false},
      {"https://example.com/" + host, false},
      {"https://example.com/?next=https://" + host + "/", false},
      {"about:blank", false},
      {"data:text/html,<p>" + host, false},
      {"mailto:someone@" + host, false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(allow_navigation({url}), allowed) << url;
}

TEST(PermissionRule, GrantsTheMicrophoneToServicePagesOnly) {
  const std::string origin(service_origin());
  const std::string host = *service_host();
  using K = fw::PermissionKind;
  using A = fw::PermissionAnswer;
  struct Case {
    K kind;
    std::string requesting, top_level;
    A answer;
  };
  const std::vector<Case> cases{
      {K::microphone, origin + "rooms/1", origin, A::allow},
      {K::microphone, "", origin + "rooms/1", A::allow},  // the engine does not say who asked
      {K::microphone, "https://ads.example/frame", origin, A::default_handling},
      {K::microphone, "", "https://other.example/", A::default_handling},
      {K::microphone, "http://" + host + "/", origin, A::default_handling},
      {K::microphone, "https://sub." + host + "/", origin, A::default_handling},
      {K::microphone, "", "", A::default_handling},
      {K::camera, origin, origin, A::default_handling},
      {K::notifications, origin, origin, A::default_handling},
      {K::geolocation, origin, origin, A::default_handling},
      {K::other, origin, origin, A::default_handling},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(answer_permission_request({c.kind, c.requesting, c.top_level}), c.answer)
        << static_cast<int>(c.kind) << " " << c.requesting << " / " << c.top_level;
  }
}

}  // namespace
}  // namespace quenlix
