// Velto Music desktop host.
#include "lib/run.hpp"

int main(int argc, char** argv) {
  velto::RunOptions options;
  if (argc > 1) options.link = argv[1];  // a link that opens the app (velto://…, a share link)
  return velto::run(options);
}
