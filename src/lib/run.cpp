/*
 * Takes one launch from configuration to exit status. The data folder is prepared before it is
 * claimed, since the claim needs it to exist. A later launch passes its link to the first and ends
 * with 0, while the first builds the host, listens for such requests and runs until the window
 * closes.
 */
#include "lib/run.hpp"

#include <cstdio>

#include "desktop/launch_link.hpp"
#include "lib/host.hpp"
#include "lib/single_instance.hpp"

namespace velto {

int run(const RunOptions& options) {
  config::ConfigBuilder builder = options.build_config;
  if (!builder) {
    builder = [] {
      return config::build_host_config(config::built_in_settings(), assets::embedded_asset_table());
    };
  }
  auto config = config::build_on_thread(builder, options.config_stack_size);
  if (!config) {
    std::fprintf(stderr, "Velto Music: %s\n", config.error().c_str());
    return kConfigFailureStatus;
  }
  auto folder = prepare_data_folder(config->data_dir);
  if (!folder) {
    std::fprintf(stderr, "Velto Music: %s\n", folder.error().c_str());
    return kShellFailureStatus;
  }
  std::string link = options.link;
  if (!link.empty()) {
    if (auto path = desktop::accepted_path(link, config->links)) {
      config->window.url = config->asset_origin + *path;  // a new window opens there
    } else {
      link.clear();
    }
  }
  // Declared before the host and so destroyed after it: the folder stays claimed while the bridge
  // writes the cookie jar.
  auto instance = SingleInstance::claim(config->data_dir);
  if (!instance) {
    std::fprintf(stderr, "Velto Music: %s\n", instance.error().c_str());
    return kShellFailureStatus;
  }
  if (!(*instance)->first()) {
    bool raised = (*instance)->ask_first(link);
    std::fprintf(stderr, "Velto Music is already running%s\n",
                 !raised        ? "."
                 : link.empty() ? "; its window was brought forward."
                                : "; its window was brought forward to open the link.");
    return 0;
  }
  auto host = Host::start(std::move(*config));
  if (!host) {
    std::fprintf(stderr, "Velto Music: %s\n", host.error().c_str());
    return kShellFailureStatus;
  }
  (*instance)->listen(
      [&desktop = (*host)->desktop()](const std::string& request) { desktop.open_link(request); });
  auto ran = (*host)->run();
  if (!ran) {
    std::fprintf(stderr, "Velto Music: %s\n", ran.error().c_str());
    return kShellFailureStatus;
  }
  return 0;
}

}  // namespace velto
