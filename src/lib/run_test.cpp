#include "lib/run.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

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

TEST(RunDeathTest, AShellThatCannotStartEndsWithAFailureStatus) {
  // No display: the shell fails while starting.
  EXPECT_EXIT(
      {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        std::exit(run());
      },
      ::testing::ExitedWithCode(1), "Velto Music: cannot open a display");
}

}  // namespace
}  // namespace velto
