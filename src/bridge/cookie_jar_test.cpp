/*
 * These tests drive the cookie jar through real files: cookies go in with add_line(), save()
 * writes them, and a second CookieJar loads the same path, so what it lists can only have come
 * from disk. Damaged and foreign files must be set aside and leave the jar empty. The file format
 * is also tested alone through serialize_jar() and parse_jar(), and the atomic write by killing a
 * process that is busy writing. Tests that need a secret store share the fixture but are skipped
 * unless the environment announces one.
 */
#include "bridge/cookie_jar.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/platform.hpp"
#include "testsupport/files.hpp"

namespace velto::bridge {
namespace {

namespace fs = std::filesystem;

using testsupport::read_file;

class CookieJarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's folder;
    // removing the folder first clears what a killed run with the same id left behind.
    dir_ = fs::temp_directory_path() / ("velto-jar-test-" + std::to_string(platform::process_id()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "cookies.txt";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns n + 1 lines, because the HttpOnly cookie is added after the loop: sample(3) gives 4.
  // The numbered names keep the cookies distinct, so none replaces another in the jar.
  static std::vector<std::string> sample(int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) {
      lines.push_back("127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tname" + std::to_string(i) +
                      "\tvalue" + std::string(40, 'v'));
    }
    // Starts with '#' like a comment, so it is lost if the parser stops recognising the HttpOnly
    // prefix before it skips comments. Its value is also the text the sealing checks search for.
    lines.push_back("#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tsecret");
    return lines;
  }

  fs::path dir_;
  fs::path path_;
};

TEST_F(CookieJarTest, SavesAndLoadsEveryCookie) {
  {
    // The inner scope destroys this jar before the second one loads, so the two never share
    // cookies in memory.
    CookieJar jar;
    for (const auto& line : sample(3))
      jar.add_line(line);
    ASSERT_TRUE(jar.save(path_).ok());
  }
#ifdef _WIN32
  EXPECT_EQ(read_file(path_).find("secret"), std::string::npos) << "the jar is not sealed";
#else
  // Only the owner may read or write the file, whether or not its content is sealed.
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
#endif
  CookieJar again;
  EXPECT_EQ(again.load(path_), CookieJar::LoadOutcome::kLoaded);
  // Three plain cookies and the HttpOnly one.
  EXPECT_EQ(again.lines().size(), 4u);
}

TEST_F(CookieJarTest, AMissingFileStartsEmptyWithoutComplaint) {
  CookieJar jar;
  EXPECT_EQ(jar.load(path_), CookieJar::LoadOutcome::kMissing);
  EXPECT_TRUE(jar.lines().empty());
}

TEST_F(CookieJarTest, ACutOrGarbledFileStartsAnEmptyJar) {
  // Each variant breaks a different rule of parse_jar(): a missing trailer, a line without its
  // newline, a missing header, text after the trailer, and a checksum that no longer matches.
  std::string whole = serialize_jar(sample(5));
  std::vector<std::string> damaged = {
      whole.substr(0, whole.size() / 2),  // cut short
      whole.substr(0, whole.size() - 1),  // last newline missing
      std::string(3000, '\xff'),          // garbage
      whole + "extra\tline\n",            // something after the trailer
  };
  std::string flipped = whole;
  // The line keeps its six tabs and the line count stays right, so only the checksum can reveal
  // this change.
  flipped[flipped.find("value")] = 'V';  // one changed byte
  damaged.push_back(flipped);
  platform::Sealer sealer;
  for (auto& text : damaged) {
    // Damage inside the seal: the file unseals, then fails to parse.
    text = *sealer.seal(text);
  }
#ifdef _WIN32
  damaged.push_back(whole);  // a jar this user never sealed (another user's, or plain text)
#endif
  for (const auto& text : damaged) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
    CookieJar jar;
    EXPECT_EQ(jar.load(path_), CookieJar::LoadOutcome::kCorrupt);
    EXPECT_TRUE(jar.lines().empty());
    // load() must move the file rather than copy it, otherwise the next start would meet the same
    // damage again.
    EXPECT_FALSE(fs::exists(path_)) << "the damaged file was not set aside";
    fs::path aside = path_;
    aside += ".damaged";
    // The bytes set aside are the ones found, still sealed; each round replaces the file the round
    // before left there.
    EXPECT_EQ(read_file(aside), text);
  }
}

#ifndef _WIN32
TEST_F(CookieJarTest, KillingTheWriterMidWriteLeavesAReadableJar) {
  // A child rewrites a large jar over and over; it is killed at an arbitrary moment.
  ASSERT_TRUE(platform::write_file_atomically(path_, serialize_jar(sample(1))).ok());
  for (int round = 0; round < 5; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child never leaves its loop and ends only by the signal, so it cannot return into the
      // test runner.
      std::string big = serialize_jar(sample(20000));
      std::string small = serialize_jar(sample(2));
      for (int i = 0;; ++i)
        (void)platform::write_file_atomically(path_, i % 2 ? big : small);
    }
    // The waits grow from 30 to 178 ms over the five rounds, so the kill lands at different points
    // of the writing.
    std::this_thread::sleep_for(std::chrono::milliseconds(30 + 37 * round));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child writes serialized text without a Sealer, so the file is parsed directly.
    auto lines = parse_jar(read_file(path_));
    ASSERT_TRUE(lines.has_value()) << "round " << round;
    // 2 lines come from the first write before the fork, 3 from the small jar and 20001 from the
    // large one; any other count would mean a mixed file.
    EXPECT_TRUE(lines->size() == 2u || lines->size() == 3u || lines->size() == 20001u);
  }
}
#endif

#ifndef _WIN32
// With the desktop's secret store: run by scripts/host-keyring (a private session bus and a
// GNOME Keyring unlocked with a test password), which sets VELTO_TEST_SECRET_STORE.
class SecretStoreJarTest : public CookieJarTest {
 protected:
  void SetUp() override {
    if (std::getenv("VELTO_TEST_SECRET_STORE") == nullptr)
      GTEST_SKIP() << "needs a secret store (scripts/host-keyring)";
    CookieJarTest::SetUp();
  }
  static void expect_no_cookie_text(const std::string& file) {
    // "Netscape" comes from the file's header, the other words from sample()'s cookies.
    for (const char* text : {"secret", "value", "127.0.0.1", "Netscape", "HttpOnly"})
      EXPECT_EQ(file.find(text), std::string::npos) << "\"" << text << "\" is readable on disk";
  }
};

TEST_F(SecretStoreJarTest, TheJarOnDiskHoldsNoCookieTextAndOpensInTheNextRun) {
  {
    CookieJar jar;
    for (const auto& line : sample(3))
      jar.add_line(line);
    ASSERT_TRUE(jar.save(path_).ok());
  }
  std::string file = read_file(path_);
  expect_no_cookie_text(file);
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  CookieJar next_run;  // reads the key from the store again
  EXPECT_EQ(next_run.load(path_), CookieJar::LoadOutcome::kLoaded);
  EXPECT_EQ(next_run.lines().size(), 4u);
}

TEST_F(SecretStoreJarTest, AClearJarOfEarlierVersionsIsReadAndSealedByTheNextSave) {
  ASSERT_TRUE(platform::write_file_atomically(path_, serialize_jar(sample(2))).ok());
  CookieJar jar;
  EXPECT_EQ(jar.load(path_), CookieJar::LoadOutcome::kLoaded);
  EXPECT_EQ(jar.lines().size(), 3u);
  ASSERT_TRUE(jar.save(path_).ok());
  expect_no_cookie_text(read_file(path_));
  CookieJar again;
  EXPECT_EQ(again.load(path_), CookieJar::LoadOutcome::kLoaded);
  // Compares content and order, so the sealed file must give back just what the clear one held.
  EXPECT_EQ(again.lines(), jar.lines());
}

TEST_F(SecretStoreJarTest, ATamperedJarIsSetAsideAndTheJarStartsEmpty) {
  {
    CookieJar jar;
    for (const auto& line : sample(1))
      jar.add_line(line);
    ASSERT_TRUE(jar.save(path_).ok());
  }
  std::string tampered = read_file(path_);
  // XOR with a nonzero mask always changes the byte, whatever it was, and the file keeps its
  // length.
  tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x20);
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << tampered;
  CookieJar jar;
  EXPECT_EQ(jar.load(path_), CookieJar::LoadOutcome::kCorrupt);
  EXPECT_TRUE(jar.lines().empty());
  fs::path aside = path_;
  aside += ".damaged";
  EXPECT_EQ(read_file(aside), tampered);
}
#endif

TEST(JarFormat, RoundTripsAndRejectsForeignText) {
  std::vector<std::string> lines{"a.test\tFALSE\t/\tTRUE\t0\tk\tv"};
  EXPECT_EQ(parse_jar(serialize_jar(lines)), lines);
  // A jar without cookies is still valid: its trailer counts zero lines, and the result is an
  // empty list, not a failure.
  EXPECT_EQ(parse_jar(serialize_jar({}))->size(), 0u);
  // The header and the cookie line are well formed, but without a trailer the text could have been
  // cut short, so it is refused.
  EXPECT_FALSE(
      parse_jar("# Netscape HTTP Cookie File\na.test\tFALSE\t/\tTRUE\t0\tk\tv\n").has_value());
}

}  // namespace
}  // namespace velto::bridge
