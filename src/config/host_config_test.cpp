/*
 * Checks the configuration built from loopback origins and the embedded assets, then how bad
 * origins are refused and how the builder thread behaves. Expected values are written out instead
 * of taken from the header's constants, so changing a constant means changing the test too.
 * Platform branches cover the differing asset origin, data folder and cookie file name. The thread
 * tests measure the stack from inside the builder, request a size that cannot be had, and throw
 * from the builder.
 */
#include "config/host_config.hpp"

#include <gtest/gtest.h>

#include <climits>
#ifdef _WIN32
#include <windows.h>
#endif

namespace velto::config {
namespace {

// Three different ports let a test tell the origins apart: the third entry of http_scope must show
// 8789, the streaming one.
BuildSettings loopback() {
  return {"http://127.0.0.1:8787", "http://127.0.0.1:8788", "http://127.0.0.1:8789", false};
}

TEST(HostConfig, CarriesTheBuiltInRecord) {
  auto config = build_host_config(loopback(), assets::embedded_asset_table());
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config->product_name, "Velto Music");
  // Must change together with the version the build passes in as VELTO_PRODUCT_VERSION.
  EXPECT_EQ(config->version, "0.1.0-beta.1");
  EXPECT_EQ(config->identifier, "com.veltomusic.desktop");
  EXPECT_EQ(config->description, "Velto Music Desktop App");
  EXPECT_EQ(config->executable_name, "VeltoMusic");
  EXPECT_EQ(config->window.label, "main");
  EXPECT_EQ(config->window.title, "Velto Music");
  EXPECT_EQ(config->window.width, 800);
  EXPECT_EQ(config->window.height, 600);
  EXPECT_EQ(config->capability.windows, std::vector<std::string>{"main"});
  // Order counts in this comparison: the bridge's six operations, the two for media, then the
  // notification that build_host_config appends last.
  EXPECT_EQ(config->capability.operations,
            (std::vector<std::string>{"bridgeOpen", "bridgeSend", "bridgeReadBody", "bridgeCancel",
                                      "bridgeCancelBody", "bridgeAppendBody", "mediaUpdate",
                                      "mediaNextAction", "desktopNotify"}));
  // Links open the routes of the UI build, on the public web origin its entry document names.
  ASSERT_TRUE(config->links.public_web_origin);
  EXPECT_EQ(config->links.public_web_origin->serialize(), "https://app.veltomusic.com");
  EXPECT_FALSE(config->links.route_patterns.empty());
  // An ASSERT, because the next line indexes the third element.
  ASSERT_EQ(config->capability.http_scope.size(), 3u);
  EXPECT_EQ(config->capability.http_scope[2].serialize(), "http://127.0.0.1:8789");
#ifdef _WIN32
  EXPECT_EQ(config->window.url, "https://velto.localhost/");
  EXPECT_EQ(config->asset_origin, "https://velto.localhost");
  EXPECT_EQ(config->data_dir.filename(), "Velto Music");  // %LOCALAPPDATA%\Velto Music
  EXPECT_EQ(config->cookie_jar_path().filename(), "cookies.dat");
#else
  EXPECT_EQ(config->window.url, "velto://localhost/");
  EXPECT_EQ(config->data_dir.filename(), "com.veltomusic.desktop");
  EXPECT_EQ(config->cookie_jar_path().filename(), "cookies.txt");
#endif
  EXPECT_EQ(config->cookie_jar_path().parent_path(), config->data_dir);
}

TEST(HostConfig, TheReleaseOriginsAreAccepted) {
  BuildSettings release{"https://api.veltomusic.com", "https://uploads.veltomusic.com",
                        "https://stream.veltomusic.com", false};
  auto config = build_host_config(release, assets::embedded_asset_table());
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->origins.api.serialize(), "https://api.veltomusic.com");
}

TEST(HostConfig, AMalformedOriginFailsTheBuild) {
  BuildSettings broken = loopback();
  // The path makes this more than an origin. The API origin is parsed earlier and stays valid, so
  // the error must name the storage one.
  broken.storage_origin = "https://uploads.veltomusic.com/bucket";
  auto config = build_host_config(broken, assets::embedded_asset_table());
  ASSERT_FALSE(config.ok());
  EXPECT_NE(config.error().find("storage origin"), std::string::npos);
}

TEST(ConfigThread, RunsTheBuilderOnAThreadWithTheRequestedStack) {
  // Written on the builder's thread and read here without a lock, which is sound because
  // build_on_thread joins the thread before it returns.
  std::size_t seen = 0;
  auto result = build_on_thread(
      [&]() -> Result<HostConfig> {
#ifdef _WIN32
        ULONG_PTR low = 0;
        ULONG_PTR high = 0;
        ::GetCurrentThreadStackLimits(&low, &high);
        seen = high - low;
#else
        pthread_attr_t attr;
        // Reports the attributes of the running thread, so the test sees the stack in effect and
        // not just the size asked for.
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &seen);
        pthread_attr_destroy(&attr);
#endif
        return build_host_config(loopback(), assets::embedded_asset_table());
      },
      kConfigStackSize);
  EXPECT_TRUE(result.ok());
  // At least, not equal, since the system may round the size up.
  EXPECT_GE(seen, kConfigStackSize);
}

TEST(ConfigThread, ReportsAThreadThatCannotBeCreated) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows threads reserve any stack the address space allows";
#endif
  // With a 64-bit size_t this is about 9.2 * 10^18 bytes, more than an address space can offer.
  // Whether setting the size or creating the thread fails, the message has the same prefix.
  auto result = build_on_thread(
      [] { return build_host_config(loopback(), assets::embedded_asset_table()); }, SIZE_MAX / 2);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("configuration thread"), std::string::npos);
}

TEST(ConfigThread, TurnsAThrowingBuilderIntoAFailure) {
  // The text of what() must survive the way from the thread to the caller, where it follows
  // "building the configuration failed: ".
  auto result = build_on_thread([]() -> Result<HostConfig> { throw std::runtime_error("boom"); },
                                kConfigStackSize);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("boom"), std::string::npos);
}

}  // namespace
}  // namespace velto::config
