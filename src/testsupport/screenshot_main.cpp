// velto_screenshot OUT.png [PATH] [WAIT_MS]: opens the host's window at PATH (default "/"), waits
// until the UI has mounted and settled, and saves a snapshot of the web view. Run under Xvfb by
// scripts/host-screenshot. Uses its own throw-away data folders, so it starts signed out.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testsupport/window_driver.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: velto_screenshot OUT.png [PATH] [WAIT_MS]\n");
    return 2;
  }
  std::filesystem::path out = argv[1];
  std::string path = argc > 2 ? argv[2] : "/";
  int wait_ms = argc > 3 ? std::atoi(argv[3]) : 2500;
  auto root =
      std::filesystem::temp_directory_path() / ("velto-screenshot-" + std::to_string(::getpid()));
  auto config = velto::testing::config_under(root);
  if (!config) {
    std::fprintf(stderr, "velto_screenshot: %s\n", config.error().c_str());
    return 1;
  }
  config->window.url = config->asset_origin + (path.starts_with("/") ? path : "/" + path);
  auto driver = velto::testing::WindowDriver::start(*config);
  if (!driver) {
    std::fprintf(stderr, "velto_screenshot: %s\n", driver.error().c_str());
    return 1;
  }
  auto& w = **driver;
  bool loaded = w.wait_loaded();
  bool mounted = w.wait_for(
      "document.getElementById('root') && document.getElementById('root').childElementCount > 0");
  w.pump(std::chrono::milliseconds(wait_ms));
  auto shot = w.snapshot(out);
  driver->reset();  // the host writes its cookie jar as it ends
  std::filesystem::remove_all(root);
  if (!shot) {
    std::fprintf(stderr, "velto_screenshot: %s\n", shot.error().c_str());
    return 1;
  }
  std::printf("%s (%s%s)\n", out.c_str(), loaded ? "loaded" : "load not finished",
              mounted ? ", UI mounted" : ", UI not mounted");
  return loaded && mounted ? 0 : 1;
}
