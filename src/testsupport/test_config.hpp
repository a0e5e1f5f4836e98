// The host's built-in configuration for tests, with its per-user folders moved under a test
// folder. Shared by the window tests on Linux and under Wine.
#pragma once

#include <filesystem>
#include <vector>

#include "config/host_config.hpp"

namespace velto::testing {

// The built-in configuration with its per-user folders moved under root (and, when given, the
// bridge's scope and API origin replaced).
Result<config::HostConfig> config_under(const std::filesystem::path& root,
                                        const std::vector<net::Origin>& scope = {});

}  // namespace velto::testing
