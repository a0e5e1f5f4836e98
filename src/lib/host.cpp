#include "lib/host.hpp"

#include "shell/host_script.hpp"

namespace velto {

shell::OriginHandler asset_origin_handler(const assets::AssetStore& store) {
  return [&store](std::string_view path) -> shell::OriginResponse {
    auto asset = store.load(path);
    if (!asset) return {404, "text/plain; charset=utf-8", "not found", {}};
    return {200, std::string(asset->content_type), std::move(asset->bytes), {}};
  };
}

bridge::BridgeSettings bridge_settings(const config::HostConfig& config) {
  bridge::BridgeSettings settings;
  settings.scope = config.capability.http_scope;
  settings.asset_origin = config.asset_origin;
  settings.jar_path = config.cookie_jar_path();
  settings.user_agent = "VeltoMusic-Bridge/" + config.version;
  return settings;
}

Host::Host(config::HostConfig config) : config_(std::move(config)), store_(*config_.assets) {}

Host::~Host() {
  // The bridge goes first: it stops its network thread and writes the cookie jar.
  bridge_.reset();
  channel_.reset();
  shell_.reset();
}

Result<std::unique_ptr<Host>> Host::start(config::HostConfig config, Probes probes) {
  std::unique_ptr<Host> host(new Host(std::move(config)));
  const config::HostConfig& c = host->config_;

  shell::ShellOptions options;
  options.identifier = c.identifier;
  options.product_name = c.product_name;
  options.data_dir = c.data_dir;
  options.cache_dir = c.cache_dir;
  options.debug_tools = c.debug_tools;
  options.open_external = probes.open_external;
  if (const auto* icon = host->store_.find("/favicon.svg")) {
    if (auto bytes = assets::AssetStore::decompress(*icon)) options.icon_bytes = std::move(*bytes);
  }
  auto shell = shell::create_platform_shell(options);
  if (!shell) return Error{shell.error()};
  host->shell_ = std::move(*shell);

  host->channel_ =
      std::make_unique<channel::CommandChannel>(c.asset_origin, c.capability.operations);
  auto settings = bridge_settings(c);
  if (probes.adjust_bridge) probes.adjust_bridge(settings);
  host->bridge_ = std::make_unique<bridge::Bridge>(std::move(settings), host->shell_->dispatcher());
  host->bridge_->register_operations(*host->channel_);

  shell::OriginHandler assets = asset_origin_handler(host->store_);
  if (probes.origin) {
    assets = [inner = std::move(assets), probe = probes.origin](std::string_view path) {
      return probe(path, inner);
    };
  }
  host->shell_->serve_origin(c.asset_scheme, c.asset_origin, std::move(assets));
  host->shell_->add_document_start_script(shell::host_script(c.origins));
  for (auto& script : probes.extra_scripts)
    host->shell_->add_document_start_script(std::move(script));
  host->shell_->attach_channel(*host->channel_);

  auto window = host->shell_->create_window(shell::window_spec(c.window));
  if (!window) return Error{window.error()};
  return host;
}

}  // namespace velto
