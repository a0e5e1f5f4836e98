// The running host: configuration, asset origin, command channel, HTTP bridge and the window.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_store.hpp"
#include "bridge/bridge.hpp"
#include "channel/command_channel.hpp"
#include "config/host_config.hpp"
#include "shell/shell.hpp"

namespace velto {

// Answers the asset origin from the store: the resolved entry, decompressed, with its type.
shell::OriginHandler asset_origin_handler(const assets::AssetStore& store);

bridge::BridgeSettings bridge_settings(const config::HostConfig& config);

class Host {
 public:
  // Ways for the host's own tests and benchmarks to look inside; the program uses none of them.
  struct Probes {
    std::function<shell::OriginResponse(std::string_view path, const shell::OriginHandler& assets)>
        origin;
    std::function<void(const std::string& url)> open_external;
    std::vector<std::string> extra_scripts;
    std::function<void(bridge::BridgeSettings&)> adjust_bridge;
  };

  static Result<std::unique_ptr<Host>> start(config::HostConfig config, Probes probes = {});
  ~Host();

  Result<bool> run() { return shell_->run(); }

  const config::HostConfig& config() const { return config_; }
  shell::Shell& shell() { return *shell_; }
  bridge::Bridge& bridge() { return *bridge_; }

 private:
  explicit Host(config::HostConfig config);

  config::HostConfig config_;
  assets::AssetStore store_;
  std::unique_ptr<shell::Shell> shell_;
  std::unique_ptr<channel::CommandChannel> channel_;
  std::unique_ptr<bridge::Bridge> bridge_;
};

}  // namespace velto
