/*
 * Checks decode_data_url() with a table of valid URLs, each with the type and body it must give,
 * and a list of malformed ones that must fail.
 */
#include "bridge/data_url.hpp"

#include <gtest/gtest.h>

namespace velto::bridge {
namespace {

struct DataCase {
  const char* url;
  const char* type;
  // A std::string rather than a C string, so that an expected body can contain zero bytes.
  std::string body;
};

class DataUrlTest : public ::testing::TestWithParam<DataCase> {};

TEST_P(DataUrlTest, DecodesTypeAndBody) {
  auto data = decode_data_url(GetParam().url);
  ASSERT_TRUE(data.ok()) << data.error();
  EXPECT_EQ(data->content_type, GetParam().type);
  EXPECT_EQ(data->body, GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, DataUrlTest,
    ::testing::Values(
        DataCase{"data:,Hello", "text/plain;charset=US-ASCII", "Hello"},
        DataCase{"data:text/html,%3Cb%3Ehi%3C/b%3E", "text/html", "<b>hi</b>"},
        DataCase{"data:;base64,AAEC", "text/plain;charset=US-ASCII", std::string("\0\1\2", 3)},
        DataCase{"DATA:image/png;BASE64,iVBO", "image/png", "\x89PN"},
        DataCase{"data:application/json;charset=utf-8,{}", "application/json;charset=utf-8", "{}"},
        DataCase{"data:text/plain;base64,SGk=#frag", "text/plain", "Hi"}));

TEST(DataUrl, RefusesMalformedOnes) {
  // In order: no comma, stray percent signs, a lone base64 character, and four characters that
  // pass the length check but lie outside the alphabet.
  EXPECT_FALSE(decode_data_url("data:text/plain").ok());
  EXPECT_FALSE(decode_data_url("data:;base64,%%%").ok());
  EXPECT_FALSE(decode_data_url("data:;base64,A").ok());
  EXPECT_FALSE(decode_data_url("data:;base64,****").ok());
}

}  // namespace
}  // namespace velto::bridge
