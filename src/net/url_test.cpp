#include "net/url.hpp"

#include <gtest/gtest.h>

namespace velto::net {
namespace {

struct HostCase {
  const char* url;
  const char* host;  // nullptr: refused
};

class ParseHttpUrlHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(ParseHttpUrlHost, ReadsNamesAndRefusesOtherIpv4Forms) {
  auto parsed = parse_http_url(GetParam().url);
  if (GetParam().host == nullptr) {
    EXPECT_FALSE(parsed.ok()) << GetParam().url << " parsed with host " << parsed->origin.host;
  } else {
    ASSERT_TRUE(parsed.ok()) << GetParam().url << ": " << parsed.error();
    EXPECT_EQ(parsed->origin.host, GetParam().host);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, ParseHttpUrlHost,
    ::testing::Values(
        // Names and the plain dotted quad.
        HostCase{"http://127.0.0.10:8787/", "127.0.0.10"},
        HostCase{"http://API.Velto.test/", "api.velto.test"},
        HostCase{"http://cafe.example/", "cafe.example"},  // hex letters alone are a name
        HostCase{"http://0x7f.example/", "0x7f.example"},  // only the last label counts
        HostCase{"http://face/", "face"}, HostCase{"http://0xg/", "0xg"},
        // A last label that a URL parser or the resolver reads as a number: decimal, octal,
        // shortened, and hexadecimal with and without the letters a-f.
        HostCase{"http://0x7f00000a:8787/", nullptr}, HostCase{"http://0X7F00000A:8787/", nullptr},
        HostCase{"http://0xc0a80001/", nullptr}, HostCase{"http://0x7f000001/", nullptr},
        HostCase{"http://127.0.0.0xa/", nullptr}, HostCase{"http://127.0.0.0x/", nullptr},
        HostCase{"http://example.0xff/", nullptr}, HostCase{"http://2130706442/", nullptr},
        HostCase{"http://0177.0.0.1/", nullptr}, HostCase{"http://127.1/", nullptr}));

}  // namespace
}  // namespace velto::net
