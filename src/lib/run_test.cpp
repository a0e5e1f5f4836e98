#include "lib/run.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/asset_table.hpp"
#include "lib/single_instance.hpp"

namespace velto {
namespace {

TEST(RunDeathTest, AConfigurationThatFailsEndsWithStatus101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RunOptions options;
  options.build_config = []() -> Result<config::HostConfig> {
    return fail("the allow-list is empty");
  };
  EXPECT_EXIT(std::exit(run(options)), ::testing::ExitedWithCode(101),
              "Velto Music: the allow-list is empty");
}

TEST(RunDeathTest, AConfigurationThreadThatCannotStartEndsWithStatus101) {
  RunOptions options;
  options.config_stack_size = SIZE_MAX / 2;
  EXPECT_EXIT(std::exit(run(options)), ::testing::ExitedWithCode(101),
              "cannot create the configuration thread");
}

std::filesystem::path fresh_folder(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("velto-run-test-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(dir);
  return dir;
}

unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777u;
}

// Turns the main loop until `done` holds (or a generous bound passes, so a fault fails, not hangs).
template <typename F>
bool turn_main_loop_until(F done) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < give_up)
    g_main_context_iteration(nullptr, FALSE);
  return done();
}

TEST(DataFolderTest, IsMadeForItsOwnerOnlyAndAnOpenOneIsTightened) {
  auto dir = fresh_folder("private") / "velto";
  ASSERT_TRUE(prepare_data_folder(dir));
  EXPECT_EQ(mode_of(dir), 0700u);
  ::chmod(dir.c_str(), 0755);
  ASSERT_TRUE(prepare_data_folder(dir));
  EXPECT_EQ(mode_of(dir), 0700u);
  std::filesystem::remove_all(dir.parent_path());
}

TEST(SingleInstanceTest, ALaterLaunchBringsTheFirstForwardAndTheFolderIsFreeAfterIt) {
  auto dir = fresh_folder("instance");
  ASSERT_TRUE(prepare_data_folder(dir));
  auto first = SingleInstance::claim(dir);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE((*first)->first());
  std::vector<std::string> requests;
  (*first)->listen([&](const std::string& link) { requests.push_back(link); });

  auto later = SingleInstance::claim(dir);
  ASSERT_TRUE(later) << later.error();
  EXPECT_FALSE((*later)->first());
  EXPECT_TRUE((*later)->ask_first());
  const std::string link = "velto://tracks/" + std::string(3000, 'x');
  EXPECT_TRUE((*later)->ask_first(link));
  EXPECT_FALSE((*later)->ask_first(std::string(SingleInstance::kMaxRequest + 1, 'x')));
  EXPECT_TRUE(turn_main_loop_until([&] { return requests.size() == 2; }));
  // In the order they came, each whole: a plain launch asks for the window only.
  EXPECT_EQ(requests, (std::vector<std::string>{"", link}));

  later->reset();
  first->reset();
  auto next = SingleInstance::claim(dir);
  ASSERT_TRUE(next);
  EXPECT_TRUE((*next)->first());  // the lock went with the first launch
  std::filesystem::remove_all(dir);
}

TEST(RunDeathTest, ASecondLaunchHandsItsLinkToTheFirstAndEndsWithoutOpeningAWindow) {
  auto dir = fresh_folder("second-launch");
  ASSERT_TRUE(prepare_data_folder(dir));
  auto first = SingleInstance::claim(dir);
  ASSERT_TRUE(first && (*first)->first());
  std::vector<std::string> requests;
  (*first)->listen([&](const std::string& link) { requests.push_back(link); });

  RunOptions options;
  options.link = "velto://u/nova";
  options.build_config = [dir]() -> Result<config::HostConfig> {
    auto config =
        config::build_host_config(config::built_in_settings(), assets::embedded_asset_table());
    if (config) config->data_dir = dir;
    return config;
  };
  // The child must see the first launch's lock and socket as they are, so it is forked.
  std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");  // a window of its own would fail: it must not get that far
        ::unsetenv("WAYLAND_DISPLAY");
        std::exit(run(options));
      },
      ::testing::ExitedWithCode(0),
      "already running; its window was brought forward to open the link");
  options.link = "velto://nowhere";
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        std::exit(run(options));
      },
      ::testing::ExitedWithCode(0),
      "refused the link velto://nowhere: no page of the app(.|\n)*its window was brought "
      "forward\\.");
  GTEST_FLAG_SET(death_test_style, style);
  // The first launch gets the link as given (it checks it again itself); a refused one is not sent.
  EXPECT_TRUE(turn_main_loop_until([&] { return requests.size() == 2; }));
  EXPECT_EQ(requests, (std::vector<std::string>{"velto://u/nova", ""}));
  first->reset();
  std::filesystem::remove_all(dir);
}

TEST(RunDeathTest, AShellThatCannotStartEndsWithAFailureStatus) {
  // No display: the shell fails while starting.
  EXPECT_EXIT(
      {
        // A data folder of its own, so a running copy of the app does not count as the first.
        ::setenv("XDG_DATA_HOME", fresh_folder("no-display").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        std::exit(run());
      },
      ::testing::ExitedWithCode(1), "Velto Music: cannot open a display");
}

}  // namespace
}  // namespace velto
