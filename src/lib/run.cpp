#include "lib/run.hpp"

#include <cstdio>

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
  auto instance = SingleInstance::claim(config->data_dir);
  if (!instance) {
    std::fprintf(stderr, "Velto Music: %s\n", instance.error().c_str());
    return kShellFailureStatus;
  }
  if (!(*instance)->first()) {
    bool raised = (*instance)->ask_first_forward();
    std::fprintf(stderr, "Velto Music is already running%s\n",
                 raised ? "; its window was brought forward." : ".");
    return 0;
  }
  auto host = Host::start(std::move(*config));
  if (!host) {
    std::fprintf(stderr, "Velto Music: %s\n", host.error().c_str());
    return kShellFailureStatus;
  }
  (*instance)->listen([&shell = (*host)->shell()] { shell.bring_forward(); });
  auto ran = (*host)->run();
  if (!ran) {
    std::fprintf(stderr, "Velto Music: %s\n", ran.error().c_str());
    return kShellFailureStatus;
  }
  return 0;
}

}  // namespace velto
