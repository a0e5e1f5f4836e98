// The host's run function: configuration on its own thread, then the window until it closes.
#pragma once

#include <cstddef>
#include <string>

#include "config/host_config.hpp"

namespace velto {

inline constexpr int kConfigFailureStatus = 101;
inline constexpr int kShellFailureStatus = 1;

struct RunOptions {
  config::ConfigBuilder build_config;  // empty: the built-in configuration
  std::size_t config_stack_size = config::kConfigStackSize;
  // The link the program was started with ("velto://tracks/42" or a share link), if any.
  std::string link;
};

int run(const RunOptions& options = {});

}  // namespace velto
