#include "platform/aes_gcm.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.hpp"

namespace velto::platform {
namespace {

using ::testing::HasSubstr;

const std::string kPlain =
    "# Netscape HTTP Cookie File\n#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tsecret-value\n";

TEST(AesGcm, RoundTripsWithoutShowingThePlainText) {
  auto key = random_seal_key();
  ASSERT_TRUE(key.ok());
  auto a = seal_with_key(*key, kPlain);
  auto b = seal_with_key(*key, kPlain);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(is_sealed(*a));
  EXPECT_EQ(a->find("secret-value"), std::string::npos);
  EXPECT_EQ(a->find("Netscape"), std::string::npos);
  EXPECT_NE(*a, *b) << "two seals of the same text share a nonce";
  EXPECT_EQ(*open_with_key(*key, *a), kPlain);
  EXPECT_EQ(*open_with_key(*key, *seal_with_key(*key, "")), "");
}

TEST(AesGcm, RefusesEveryChangedCutOrForeignFile) {
  auto key = *random_seal_key();
  std::string sealed = *seal_with_key(key, kPlain);
  std::vector<std::pair<std::string, std::string>> cases = {
      {"cut short", sealed.substr(0, sealed.size() - 1)},
      {"cut to the magic", sealed.substr(0, 16)},
      {"a byte added", sealed + "x"},
      {"clear text", kPlain},
      {"another key", *seal_with_key(*random_seal_key(), kPlain)},
  };
  // One flipped bit anywhere: in the magic, the nonce, the cipher text and the tag.
  for (std::size_t at : {std::size_t{3}, std::size_t{20}, sealed.size() / 2, sealed.size() - 1}) {
    std::string flipped = sealed;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
    cases.emplace_back("bit flipped at " + std::to_string(at), flipped);
  }
  for (const auto& [what, bytes] : cases) {
    EXPECT_FALSE(open_with_key(key, bytes).ok()) << what;
  }
}

// The host's tests run without a session bus (scripts/test-all): no secret store is reachable.
TEST(SealerWithoutSecretStore, PassesTheBytesAsTheyAreAndSaysSoOnce) {
  if (std::getenv("VELTO_TEST_SECRET_STORE") != nullptr) GTEST_SKIP() << "a store is present";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  Sealer sealer;
  ::testing::internal::CaptureStderr();
  auto first = sealer.seal(kPlain);
  auto second = sealer.seal(kPlain);
  std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(*first, kPlain);
  EXPECT_EQ(*second, kPlain);
  EXPECT_THAT(log, HasSubstr("secret store is not available"));
  EXPECT_EQ(log.find("Velto Music:"), log.rfind("Velto Music:")) << "logged more than once";
  // A jar sealed while a store was there cannot be opened without it.
  auto opened = sealer.unseal(*seal_with_key(*random_seal_key(), kPlain));
  ASSERT_FALSE(opened.ok());
  EXPECT_THAT(opened.error(), HasSubstr("not available"));
  EXPECT_EQ(*sealer.unseal(kPlain), kPlain);
}

}  // namespace
}  // namespace velto::platform
