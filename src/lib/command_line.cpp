/*
 * Finds a print option among the arguments and writes its text to a given stream, with an exit
 * status that tells whether the output got out. Search and printing are separate calls, so the
 * caller decides what happens between them.
 */
#include "lib/command_line.hpp"

#include <string>

#include "config/host_config.hpp"

namespace velto {

std::optional<PrintOption> find_print_option(std::span<const char* const> args) {
  for (const char* arg : args) {
    if (arg == nullptr) continue;
    std::string_view text(arg);
    if (text == "--version") return PrintOption::kVersion;
    if (text == "--help" || text == "-h") return PrintOption::kHelp;
  }
  return std::nullopt;
}

int print_option(PrintOption option, std::string_view program, std::FILE* out) {
  if (option == PrintOption::kVersion) {
    std::fprintf(out, "%s %s\n", config::kProductName, config::kVersion);
  } else {
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    std::string name(program.substr(program.find_last_of("/\\") + 1));
    if (name.empty()) name = config::kExecutableName;
    // Plain ASCII: a Windows console shows other bytes in its own code page.
    std::fprintf(out,
                 "Usage: %s [--version | --help]\n"
                 "%s: discover underground music. Without options it opens the app's window.\n"
                 "\n"
                 "  --version   print the version and exit\n"
                 "  --help, -h  print this help and exit\n",
                 name.c_str(), config::kProductName);
  }
  // Buffered output may fail only when it is flushed, so a full disk shows up here and gives 1.
  return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
}

}  // namespace velto
