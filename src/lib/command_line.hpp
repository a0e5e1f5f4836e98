// The program's own options: --version and --help print and end the process. They read no
// configuration, open no window and need no display. Every other argument is left to the run.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string_view>

namespace velto {

enum class PrintOption { kVersion, kHelp };

// The first print option among the arguments (argv without the program name), if any.
std::optional<PrintOption> find_print_option(std::span<const char* const> args);

// Writes what the option shows to `out` and returns the exit status. `program` is argv[0]; its
// file name stands in the usage line.
int print_option(PrintOption option, std::string_view program, std::FILE* out);

}  // namespace velto
