// The host's start-up: prints the monotonic time of the entry document's first contentful paint
// (bench/host/startup.mjs subtracts its own launch time) and the resident memory once idle.
#include <cstdio>
#include <filesystem>

#include "lib/host.hpp"
#include "paint_probe.hpp"
#include "shell/webkitgtk_shell.hpp"

int main(int argc, char** argv) {
  // Any first argument other than exactly "--memory" is ignored, and the run then reports the
  // paint alone.
  bool measure_memory = argc > 1 && std::string(argv[1]) == "--memory";
  // The process id gives each running process its own directory, so two runs at once do not share
  // data or cache.
  auto root =
      std::filesystem::temp_directory_path() / ("velto-bench-window-" + std::to_string(::getpid()));
  auto config = velto::config::build_host_config(velto::config::built_in_settings(),
                                                 velto::assets::embedded_asset_table());
  if (!config) return 1;
  config->data_dir = root / "data";
  config->cache_dir = root / "cache";
  velto::Host::Probes probes;
  // The probe has to be in the list before start(), because the probes are moved into that call.
  probes.extra_scripts.push_back(bench::kPaintProbe);
  auto host = velto::Host::start(std::move(*config), std::move(probes));
  if (!host) {
    std::fprintf(stderr, "bench_window: %s\n", host.error().c_str());
    return 1;
  }
  // The cast is unchecked: it holds only while the host's shell is the WebKitGTK one.
  auto* view = static_cast<velto::shell::WebKitGtkShell&>((*host)->shell()).web_view();
  bench::PaintWatch watch;
  watch.attach(webkit_web_view_get_user_content_manager(view));
  if (!bench::iterate_until([&] { return watch.painted; }, std::chrono::seconds(30))) {
    std::fprintf(stderr, "bench_window: no paint within 30 s\n");
    return 1;
  }
  std::printf("paint_ns=%lld how=%s\n", watch.at_ns, watch.how.c_str());
  if (measure_memory) {
    // The main loop keeps running for these five seconds, so the page can finish its start-up work
    // before memory is read.
    bench::iterate_for(std::chrono::seconds(5));
    std::printf("host_rss_kib=%ld web_processes_rss_kib=%ld\n", bench::rss_kib(::getpid()),
                bench::children_rss_kib(::getpid()));
  }
  std::fflush(stdout);
  // The host goes first, as its data and cache directories lie under the root deleted next.
  host->reset();
  std::filesystem::remove_all(root);
  return 0;
}
