#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/files.hpp"

namespace velto::platform {
namespace {

namespace fs = std::filesystem;

TEST(Seal, RoundTripsEveryByte) {
  std::string plain("sid=abc123\0\xff\r\n", 15);
  Sealer sealer;
  auto sealed = sealer.seal(plain);
  ASSERT_TRUE(sealed.ok()) << sealed.error();
#ifdef _WIN32
  EXPECT_EQ(sealed->find("abc123"), std::string::npos) << "DPAPI left the bytes readable";
#endif
  auto back = Sealer().unseal(*sealed);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, plain);
}

#ifdef _WIN32
TEST(Seal, RefusesBytesThisUserNeverSealed) {
  for (const std::string& foreign :
       {std::string("# Netscape HTTP Cookie File\n"), std::string(300, '\x01'), std::string()}) {
    EXPECT_FALSE(Sealer().unseal(foreign).ok()) << foreign.size() << " bytes";
  }
}
#endif

TEST(WriteFileAtomically, CreatesTheFolderAndReplacesTheFileWholly) {
  fs::path dir =
      fs::temp_directory_path() / ("velto-platform-test-" + std::to_string(process_id()));
  fs::remove_all(dir);
  fs::path file = dir / "nested" / "jar";
  ASSERT_TRUE(write_file_atomically(file, std::string(100000, 'a')).ok());
  ASSERT_TRUE(write_file_atomically(file, "short").ok());
  EXPECT_EQ(testsupport::read_file(file), "short");
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1)
      << "a temporary file was left behind";
  fs::remove_all(dir);
}

TEST(SystemProxy, LoopbackIsAlwaysDirect) {
  for (const char* host : {"127.0.0.1", "localhost", "[::1]", "velto.localhost"}) {
    EXPECT_EQ(system_proxy_for("http", host), "") << host;
  }
}

TEST(UserFolders, LieUnderTheUsersOwnDataFolder) {
  fs::path data = user_data_dir("com.veltomusic.desktop", "Velto Music");
  fs::path cache = user_cache_dir("com.veltomusic.desktop", "Velto Music");
  EXPECT_TRUE(data.is_absolute());
  EXPECT_TRUE(cache.is_absolute());
  EXPECT_NE(data, cache);
#ifdef _WIN32
  EXPECT_EQ(data.filename(), "Velto Music");
  EXPECT_EQ(cache.parent_path(), data);
#endif
}

}  // namespace
}  // namespace velto::platform
