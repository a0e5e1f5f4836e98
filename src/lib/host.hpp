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
#include "lib/desktop_integration.hpp"
#include "media/media_controls.hpp"
#include "media/system_controls.hpp"
#include "shell/shell.hpp"

namespace velto {

// Answers the asset origin from the store: the resolved entry, decompressed, with its type. The
// entry document loses the browser build's policy element: the host sends its own policy.
shell::OriginHandler asset_origin_handler(const assets::AssetStore& store);

// Removes the Content-Security-Policy <meta> element from an HTML document, if it has one.
std::string without_policy_element(std::string html);

bridge::BridgeSettings bridge_settings(const config::HostConfig& config);

class Host {
 public:
  static Result<std::unique_ptr<Host>> start(config::HostConfig config);

#ifdef VELTO_HOST_PROBES
  // Ways for the host's own tests and benchmarks to look inside. They exist only in the
  // velto_host_probed library that those link; the program is built without them.
  struct Probes {
    // Rewrites an answer of the asset origin before it reaches the web view.
    std::function<void(std::string_view path, shell::OriginResponse& response)> origin;
    std::function<void(const std::string& url)> open_external;
    std::vector<std::string> extra_scripts;
    std::function<void(bridge::BridgeSettings&)> adjust_bridge;
    // Takes the page's notices instead of the system's notifier.
    DesktopIntegration::NotifyProbe notify;
  };
  static Result<std::unique_ptr<Host>> start(config::HostConfig config, Probes probes);
#endif

  ~Host();

  Result<bool> run() {
    return shell_->run();
  }

  const config::HostConfig& config() const {
    return config_;
  }
  shell::Shell& shell() {
    return *shell_;
  }
  bridge::Bridge& bridge() {
    return *bridge_;
  }
  DesktopIntegration& desktop() {
    return *desktop_;
  }

 private:
  explicit Host(config::HostConfig config);

  config::HostConfig config_;
  assets::AssetStore store_;
  struct Options;
  static Result<std::unique_ptr<Host>> start_with(config::HostConfig config, Options options);

  std::shared_ptr<shell::PageCalls> calls_;  // outlives the shell, which routes requests to it
  std::unique_ptr<shell::Shell> shell_;
  std::unique_ptr<channel::CommandChannel> channel_;
  std::unique_ptr<bridge::Bridge> bridge_;
  std::unique_ptr<media::MediaControls> media_;
  std::unique_ptr<media::SystemControls> system_controls_;
  std::string document_title_;
  std::string window_title_;

  void show_title();
  std::unique_ptr<DesktopIntegration> desktop_;
};

}  // namespace velto
