/*
 * Runs links through the parser with the compiled-in route table and a fixed public origin, using
 * one table of links that must open and one of links that must be refused. Accepted rows state the
 * exact path, so they also pin down how segments are encoded again. Because the routes are the
 * UI's own, a change to its route table can break rows here. Further tests cover overlong links, a
 * missing public origin, and reading the patterns and the origin from their sources.
 */
#include "desktop/launch_link.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace velto::desktop {
namespace {

LinkRules rules() {
  // The dereference relies on this literal being a valid origin.
  return LinkRules{built_in_route_patterns(), *net::parse_origin("https://app.veltomusic.com")};
}

struct Accepted {
  const char* link;
  const char* path;
};

class LaunchLinkAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(LaunchLinkAccepts, OpensTheRoute) {
  auto path = parse_launch_link(GetParam().link, rules());
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, GetParam().path);
}

// The scheme's case is ignored. "%252e" decodes to the text "%2e" and is encoded back to "%252e",
// while three encoded dots are an ordinary segment and return unescaped. Port 443 is the https
// default, so naming it leaves the origin the same.
INSTANTIATE_TEST_SUITE_P(
    Links, LaunchLinkAccepts,
    ::testing::Values(Accepted{"velto://tracks/t_42", "/tracks/t_42"},
                      Accepted{"velto://p/p_1", "/p/p_1"}, Accepted{"velto://u/nova", "/u/nova"},
                      Accepted{"VELTO://tracks/apple/1440857781", "/tracks/apple/1440857781"},
                      Accepted{"velto://tracks/t_1/lyrics/", "/tracks/t_1/lyrics"},
                      Accepted{"velto://inbox/c_9?utm=chat#top", "/inbox/c_9"},
                      Accepted{"velto://", "/"}, Accepted{"velto://settings", "/settings"},
                      // Decoded once and encoded again: the id stays in its segment.
                      Accepted{"velto://u/two%20words", "/u/two%20words"},
                      Accepted{"velto://tracks/%252e%252e", "/tracks/%252e%252e"},
                      Accepted{"velto://u/%C3%B1and%C3%BA", "/u/%C3%B1and%C3%BA"},
                      Accepted{"velto://u/%2e%2e%2e", "/u/..."},
                      Accepted{"https://app.veltomusic.com/tracks/t_42", "/tracks/t_42"},
                      Accepted{"HTTPS://APP.veltomusic.com:443/library/playlists/pl_1",
                               "/library/playlists/pl_1"},
                      Accepted{"https://app.veltomusic.com", "/"}));

class LaunchLinkRefuses : public ::testing::TestWithParam<const char*> {};

TEST_P(LaunchLinkRefuses, WithAReason) {
  auto path = parse_launch_link(GetParam(), rules());
  EXPECT_FALSE(path) << GetParam() << " opened " << (path ? *path : "");
  if (!path) {
    EXPECT_FALSE(path.error().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, LaunchLinkRefuses,
    ::testing::Values(
        // Not a route of the app.
        "velto://admin", "velto://tracks", "velto://tracks/1/2/3", "velto://localhost/tracks/1",
        "velto://Tracks/1", "velto://__velto/ipc/bridgeOpen",
        // Dot segments, written or encoded, and separators hidden in an escape.
        "velto://tracks/..", "velto://tracks/../settings", "velto://u/%2e%2e", "velto://u/%2E.",
        "velto://u/a%2fb", "velto://u/a%5cb", "velto:///tracks/1", "velto://tracks//1",
        // Broken escapes, control characters, bytes that are not UTF-8, spaces, backslashes.
        "velto://u/%zz", "velto://u/%4", "velto://u/%00", "velto://u/a%0ab", "velto://u/%ff",
        "velto://u/a b", "velto://u\\nova", "velto://u/\xc3\xb1",
        // Other schemes, or the web origin's look-alikes.
        "javascript:alert(1)", "file:///etc/passwd", "velto:tracks/1", "veltox://tracks/1",
        "https://evil.example/tracks/1", "http://app.veltomusic.com/tracks/1",
        "https://app.veltomusic.com.evil.example/tracks/1",
        "https://app.veltomusic.com@evil.example/tracks/1",
        "https://app.veltomusic.com:8443/tracks/1", "https://app.veltomusic.com/nowhere", "",
        "--help"));

TEST(LaunchLinkTest, AVeryLongLinkIsRefused) {
  // 4010 characters against a limit of 2048; a short link of this shape opens, so the length is
  // the reason.
  EXPECT_FALSE(parse_launch_link("velto://u/" + std::string(4000, 'a'), rules()));
}

TEST(LaunchLinkTest, WithoutAPublicOriginOnlyVeltoLinksOpen) {
  LinkRules without{built_in_route_patterns(), std::nullopt};
  // The same path opens as an app link, so the refusal below comes from the missing origin and not
  // from the route.
  EXPECT_TRUE(parse_launch_link("velto://p/1", without));
  EXPECT_FALSE(parse_launch_link("https://app.veltomusic.com/p/1", without));
}

TEST(LaunchLinkTest, TheRouteTableAndThePublicOriginComeFromTheUiBuild) {
  auto patterns = built_in_route_patterns();
  EXPECT_NE(std::find(patterns.begin(), patterns.end(), "/tracks/:trackId"), patterns.end());
  EXPECT_NE(std::find(patterns.begin(), patterns.end(), "/u/:username"), patterns.end());
  // The icon link comes first and its href is not an origin, so taking the document's first href
  // would fail here.
  auto origin = public_web_origin_of(
      "<head><link rel=\"icon\" href=\"/favicon.svg\" />"
      "<link rel=\"canonical\" href=\"https://app.example.test\" /></head>");
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->serialize(), "https://app.example.test");
  EXPECT_FALSE(public_web_origin_of("<head></head>"));
}

}  // namespace
}  // namespace velto::desktop
