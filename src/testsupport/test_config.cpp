/*
 * Builds the host configuration from built-in settings and embedded assets, then points its data
 * and cache folders below the caller's root.
 */
#include "testsupport/test_config.hpp"

#include "assets/asset_table.hpp"

namespace velto::testing {

Result<config::HostConfig> config_under(const std::filesystem::path& root,
                                        const std::vector<net::Origin>& scope) {
  auto config =
      config::build_host_config(config::built_in_settings(), assets::embedded_asset_table());
  if (!config) return config;
  config->data_dir = root / "data" / config->identifier;
  config->cache_dir = root / "cache" / config->identifier;
  if (!scope.empty()) {
    config->capability.http_scope = scope;
    // The first scope entry doubles as the API origin.
    config->origins.api = scope[0];
  }
  return config;
}

}  // namespace velto::testing
