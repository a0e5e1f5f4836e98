#include "bridge/allow_list.hpp"

#include <gtest/gtest.h>

namespace velto::bridge {
namespace {

struct ScopeCase {
  const char* url;
  bool allowed;
};

class AllowListTest : public ::testing::TestWithParam<ScopeCase> {
 protected:
  AllowList scope_{{*net::parse_origin("https://api.veltomusic.com"),
                    *net::parse_origin("https://uploads.veltomusic.com"),
                    *net::parse_origin("http://127.0.0.1:8789"),
                    *net::parse_origin("http://[::1]:8080")}};
};

TEST_P(AllowListTest, AdmitsExactlyTheConfiguredOrigins) {
  auto result = scope_.check(GetParam().url);
  EXPECT_EQ(result.ok(), GetParam().allowed) << GetParam().url;
  if (!result.ok()) {
    EXPECT_EQ(result.error(),
              std::string("url not allowed on the configured scope: ") + GetParam().url);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, AllowListTest,
    ::testing::Values(
        // The origins and their paths.
        ScopeCase{"https://api.veltomusic.com/api/session", true},
        ScopeCase{"https://api.veltomusic.com", true},
        ScopeCase{"https://api.veltomusic.com/?q=1#frag", true},
        ScopeCase{"https://uploads.veltomusic.com/bucket/key.jpg?sig=abc", true},
        ScopeCase{"http://127.0.0.1:8789/audio/1.mp3", true},
        ScopeCase{"http://[::1]:8080/x", true},
        ScopeCase{"http://[0:0::1]:8080/x", true},  // the same IPv6 address written longer
        // Scheme and host case and the default port do not change the origin.
        ScopeCase{"HTTPS://API.VeltoMusic.COM/api", true},
        ScopeCase{"https://api.veltomusic.com:443/api", true},
        // Look-alike hosts.
        ScopeCase{"https://api.veltomusic.com.evil.com/", false},
        ScopeCase{"https://evilapi.veltomusic.com/", false},
        ScopeCase{"https://veltomusic.com/", false},
        ScopeCase{"https://api-veltomusic.com/", false},
        ScopeCase{"https://xn--pi-7ba.veltomusic.com/", false},
        // Trailing dot, other ports, other schemes.
        ScopeCase{"https://api.veltomusic.com./api", false},
        ScopeCase{"https://api.veltomusic.com:8443/api", false},
        ScopeCase{"http://api.veltomusic.com/api", false},
        ScopeCase{"http://127.0.0.1:8788/", false}, ScopeCase{"http://127.0.0.1/", false},
        ScopeCase{"ws://api.veltomusic.com/", false},
        // User info in every spelling.
        ScopeCase{"https://user:pw@api.veltomusic.com/", false},
        ScopeCase{"https://api.veltomusic.com@evil.com/", false},
        ScopeCase{"https://api.veltomusic.com:443@evil.com/", false},
        ScopeCase{"https://evil.com#@api.veltomusic.com/", false},
        // Backslashes, encodings and control characters.
        ScopeCase{"https://evil.com\\@api.veltomusic.com/", false},
        ScopeCase{"https://api.veltomusic.com\\.evil.com/", false},
        ScopeCase{"https://api%2eveltomusic%2ecom/", false},
        ScopeCase{"https://api.veltomusic.com%00.evil.com/", false},
        ScopeCase{"https://api.veltomusic.com\t/", false},
        ScopeCase{"https://api.veltomusic.com /", false},
        ScopeCase{"https://\xd0\xb0pi.veltomusic.com/", false},
        // Other spellings of the loopback address.
        ScopeCase{"http://127.1:8789/", false}, ScopeCase{"http://0x7f.0.0.1:8789/", false},
        ScopeCase{"http://2130706433:8789/", false}, ScopeCase{"http://127.000.0.1:8789/", false},
        ScopeCase{"http://localhost:8789/", false}, ScopeCase{"http://[::1]:8789/", false},
        ScopeCase{"http://[::ffff:127.0.0.1]:8789/", false},
        // Not URLs at all.
        ScopeCase{"/api/session", false}, ScopeCase{"https:api.veltomusic.com/", false},
        ScopeCase{"https:///api.veltomusic.com/", false},
        ScopeCase{"https://api.veltomusic.com:99999/", false},
        ScopeCase{"https://api.veltomusic.com:-1/", false}));

TEST(ParseOrigin, RefusesOriginsWithPaths) {
  EXPECT_TRUE(net::parse_origin("https://api.veltomusic.com/").ok());
  EXPECT_FALSE(net::parse_origin("https://api.veltomusic.com/api").ok());
  EXPECT_FALSE(net::parse_origin("api.veltomusic.com").ok());
  EXPECT_EQ(net::parse_origin("HTTP://127.0.0.1:80")->serialize(), "http://127.0.0.1");
}

}  // namespace
}  // namespace velto::bridge
