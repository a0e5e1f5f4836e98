#include "lib/run.hpp"

#include <cstdio>

#include "lib/host.hpp"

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
  auto host = Host::start(std::move(*config));
  if (!host) {
    std::fprintf(stderr, "Velto Music: %s\n", host.error().c_str());
    return kShellFailureStatus;
  }
  auto ran = (*host)->run();
  if (!ran) {
    std::fprintf(stderr, "Velto Music: %s\n", ran.error().c_str());
    return kShellFailureStatus;
  }
  return 0;
}

}  // namespace velto
