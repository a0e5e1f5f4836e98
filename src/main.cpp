// Velto Music desktop host.
#include <cstdio>
#include <span>

#include "lib/command_line.hpp"
#include "lib/run.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
  const char* const* all = argv;
  std::span<const char* const> args(all + (argc > 0 ? 1 : 0), argc > 0 ? argc - 1 : 0);
  if (auto option = velto::find_print_option(args)) {
    velto::platform::attach_console_output();
    return velto::print_option(*option, argc > 0 ? argv[0] : "", stdout);
  }
  velto::RunOptions options;
  if (argc > 1) options.link = argv[1];  // a link that opens the app (velto://…, a share link)
  return velto::run(options);
}
