/*
 * Runs the option search over a table of argument lists, then checks the printed text by writing
 * it to a temporary file and reading it back. The last test writes to a full device to see the
 * failure status.
 */
#include "lib/command_line.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "config/host_config.hpp"

namespace velto {
namespace {

struct OptionCase {
  std::vector<const char*> args;
  std::optional<PrintOption> expected;
};

// GoogleTest finds this by the argument's type and uses it to show a case's arguments in its
// output.
void PrintTo(const OptionCase& c, std::ostream* os) {
  for (const char* arg : c.args)
    *os << '"' << arg << "\" ";
}

class FindPrintOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(FindPrintOption, PicksTheFirstPrintOptionAndLeavesOtherArgumentsToTheRun) {
  EXPECT_EQ(find_print_option(GetParam().args), GetParam().expected);
}

// When both options are given the earlier one wins, and a link in front of an option does not hide
// it. The last case pins exact matching: an extra letter or a missing dash makes it no option.
INSTANTIATE_TEST_SUITE_P(
    Arguments, FindPrintOption,
    ::testing::Values(OptionCase{{}, std::nullopt},
                      OptionCase{{"--version"}, PrintOption::kVersion},
                      OptionCase{{"--help"}, PrintOption::kHelp},
                      OptionCase{{"-h"}, PrintOption::kHelp},
                      OptionCase{{"velto://localhost/track/1", "--version"}, PrintOption::kVersion},
                      OptionCase{{"--help", "--version"}, PrintOption::kHelp},
                      OptionCase{{"--version", "--help"}, PrintOption::kVersion},
                      OptionCase{{"velto://localhost/home"}, std::nullopt},
                      OptionCase{{"--versions", "-version", "version"}, std::nullopt}));

std::string printed(PrintOption option, std::string_view program) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
  EXPECT_EQ(print_option(option, program, file.get()), 0);
  // The stream has to be repositioned between writing and reading, and the text is wanted from its
  // start.
  std::rewind(file.get());
  std::string text;
  char chunk[256];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get()))
    text.append(chunk, n);
  return text;
}

TEST(PrintOption, VersionIsOneLineWithTheProductNameAndTheBuiltInVersion) {
  EXPECT_EQ(printed(PrintOption::kVersion, "/usr/bin/velto-music"),
            std::string("Velto Music ") + config::kVersion + "\n");
}

TEST(PrintOption, HelpNamesTheProgramAsItWasStartedAndBothOptions) {
  std::string help = printed(PrintOption::kHelp, "/usr/bin/velto-music");
  // rfind with position 0 looks only at the start of the text, so a result of 0 means the help
  // begins with this line.
  EXPECT_EQ(help.rfind("Usage: velto-music [--version | --help]\n", 0), 0u) << help;
  EXPECT_NE(help.find("--version   print the version and exit"), std::string::npos);
  EXPECT_EQ(printed(PrintOption::kHelp, "C:\\Programs\\Velto Music\\VeltoMusic.exe")
                .rfind("Usage: VeltoMusic.exe ", 0),
            0u);
  // An empty program name falls back to the built-in executable name.
  EXPECT_EQ(printed(PrintOption::kHelp, "").rfind("Usage: VeltoMusic ", 0), 0u);
}

TEST(PrintOption, HelpIsPlainAscii) {
  for (unsigned char c : printed(PrintOption::kHelp, "velto-music"))
    EXPECT_LT(c, 0x80u);
}

TEST(PrintOption, AFailedWriteEndsWithAFailureStatus) {
  // Opening /dev/full works but writing to it fails for lack of space; the short version line can
  // sit in the buffer until print_option flushes it.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> full(std::fopen("/dev/full", "w"), std::fclose);
  ASSERT_TRUE(full);
  EXPECT_EQ(print_option(PrintOption::kVersion, "velto-music", full.get()), 1);
}

}  // namespace
}  // namespace velto
