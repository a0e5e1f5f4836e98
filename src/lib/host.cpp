/*
 * Builds the running application around one window and takes it down again. start_with makes the
 * shell first, because the bridge needs its dispatcher, then lets the bridge, media and desktop
 * parts register their operations on one command channel, connects that channel to the page calls
 * and creates the window last. Callbacks reach the host through a raw pointer, which holds because
 * the host stays at one heap address. Document titles and media changes meet in show_title.
 */
#include "lib/host.hpp"

#include "desktop/window_geometry.hpp"

namespace velto {

// The probe overload of start fills this by position, so the field order must match the list
// there. An empty function means no hook.
struct Host::Options {
  std::function<void(std::string_view path, shell::OriginResponse& response)> origin;
  std::function<void(const std::string& url)> open_external;
  std::vector<std::string> extra_scripts;
  std::function<void(bridge::BridgeSettings&)> adjust_bridge;
  DesktopIntegration::NotifyProbe notify;
};

// Cuts from the last "<meta" before the marker through the first '>' after it: in a<meta
// http-equiv="Content-Security-Policy">b the marker is at 7, start is 1 and end is 43, so 43
// characters go and "ab" remains. Only the first exact, case-sensitive match is removed.
std::string without_policy_element(std::string html) {
  static constexpr std::string_view kMarker = "http-equiv=\"Content-Security-Policy\"";
  std::size_t marker = html.find(kMarker);
  if (marker == std::string::npos) return html;
  std::size_t start = html.rfind("<meta", marker);
  std::size_t end = html.find('>', marker);
  if (start == std::string::npos || end == std::string::npos) return html;
  html.erase(start, end + 1 - start);
  return html;
}

// The handler keeps a reference to the store, which must outlive it. It answers before it returns,
// exactly once.
shell::OriginHandler asset_origin_handler(const assets::AssetStore& store) {
  return [&store](std::string_view path, shell::Respond respond) {
    auto asset = store.load(path);
    if (!asset) return respond({404, "text/plain; charset=utf-8", "not found", {}});
    std::string body = std::move(asset->bytes);
    // A prefix test, so a type with a charset after it still counts as HTML.
    if (asset->content_type.starts_with("text/html"))
      body = without_policy_element(std::move(body));
    respond({200, std::string(asset->content_type), std::move(body), {}});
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

// config_ is declared before store_, so it is already filled when store_ reads the asset table
// through it; that pointer must not be null.
Host::Host(config::HostConfig config) : config_(std::move(config)), store_(*config_.assets) {}

Host::~Host() {
  system_controls_.reset();
  // The page calls are shared with the shell and may outlive the channel, so they must let go of
  // it first. calls_ is null when start_with failed early.
  if (calls_) calls_->attach_channel(nullptr);
  desktop_.reset();
  // The bridge goes first: it stops its network thread and writes the cookie jar.
  bridge_.reset();
  channel_.reset();
  shell_.reset();
  media_.reset();
}

// What the taskbar shows: the playing item, else the document's title.
void Host::show_title() {
  // A title can arrive before media_ exists or during teardown; document_title_ keeps it, and
  // nothing is shown.
  if (!shell_ || !media_) return;
  std::string title =
      media::window_title(media_->now_playing(), document_title_, config_.product_name);
  if (title == window_title_) return;
  window_title_ = std::move(title);
  shell_->set_title(window_title_);
}

Result<std::unique_ptr<Host>> Host::start(config::HostConfig config) {
  return start_with(std::move(config), Options{});
}

#ifdef VELTO_HOST_PROBES
Result<std::unique_ptr<Host>> Host::start(config::HostConfig config, Probes probes) {
  return start_with(std::move(config),
                    Options{std::move(probes.origin), std::move(probes.open_external),
                            std::move(probes.extra_scripts), std::move(probes.adjust_bridge),
                            std::move(probes.notify)});
}
#endif

Result<std::unique_ptr<Host>> Host::start_with(config::HostConfig config, Options options) {
  std::unique_ptr<Host> host(new Host(std::move(config)));
  // The parameter has been moved from, so settings are read from the host's own copy.
  const config::HostConfig& c = host->config_;

  shell::ShellOptions shell_options;
  shell_options.identifier = c.identifier;
  shell_options.product_name = c.product_name;
  shell_options.data_dir = c.data_dir;
  shell_options.cache_dir = c.cache_dir;
  shell_options.debug_tools = c.debug_tools;
  shell_options.open_external = options.open_external;
  Host* self = host.get();
  shell_options.document_title_changed = [self](const std::string& title) {
    self->document_title_ = title;
    self->show_title();
  };
  shell_options.host_media_controls = media::host_publishes_system_controls();
  // A small bitmap: the SVG mark would load an SVG renderer and keep a 1024-pixel bitmap alive.
  if (const auto* icon = host->store_.find("/brand/window-icon.png")) {
    // A missing or unreadable icon does not stop the start; icon_bytes just stays unset.
    if (auto bytes = assets::AssetStore::decompress(*icon)) {
      shell_options.icon_bytes = std::move(*bytes);
    }
  }
  auto shell = shell::create_platform_shell(shell_options);
  // An early return destroys the half-built host, whose destructor accepts members that were never
  // made.
  if (!shell) return Error{shell.error()};
  host->shell_ = std::move(*shell);

  host->channel_ =
      std::make_unique<channel::CommandChannel>(c.asset_origin, c.capability.operations);
  auto settings = bridge_settings(c);
  // Must come before the settings are moved into the bridge.
  if (options.adjust_bridge) options.adjust_bridge(settings);
  host->bridge_ = std::make_unique<bridge::Bridge>(std::move(settings), host->shell_->dispatcher());
  host->bridge_->register_operations(*host->channel_);
  host->media_ = std::make_unique<media::MediaControls>();
  host->media_->register_operations(*host->channel_);
  host->media_->add_listener([self](const media::NowPlaying&, bool) { self->show_title(); });
  host->desktop_ = std::make_unique<DesktopIntegration>(*host->shell_, c.links, c.product_name,
                                                        c.identifier, std::move(options.notify));
  host->desktop_->register_operations(*host->channel_);

  shell::OriginHandler assets = asset_origin_handler(host->store_);
  if (options.origin) {
    assets = [inner = std::move(assets), probe = options.origin](std::string_view path,
                                                                 shell::Respond respond) {
      // The path is copied because the view may no longer be valid when an answer comes later.
      inner(path, [path = std::string(path), probe, respond](shell::OriginResponse response) {
        probe(path, response);
        respond(std::move(response));
      });
    };
  }
  host->calls_ = std::make_shared<shell::PageCalls>(c.asset_origin, std::move(assets),
                                                    shell::content_security_policy(c.origins));
  host->calls_->attach_channel(host->channel_.get());
  // The origin and the start scripts are in place before the window exists, so its first page can
  // use them.
  host->shell_->serve_origin(c.asset_scheme, host->calls_);
  host->shell_->add_document_start_script(shell::document_start_script(c.origins));
  for (auto& script : options.extra_scripts)
    host->shell_->add_document_start_script(std::move(script));

  // Before the window: the shell keeps the web view's processes off the session bus while they
  // start, and the controls connect to it first.
  // The desktop entry the packages install is named after the application's identifier.
  host->system_controls_ = media::publish_system_controls(
      *host->media_, {c.product_name, c.identifier, [self] { self->shell_->bring_forward(); },
                      [self] { self->shell_->close(); }});
  shell::WindowSpec spec = shell::window_spec(c.window);
  spec.geometry_file = c.data_dir / std::string(desktop::kGeometryFileName);
  auto window = host->shell_->create_window(spec);
  if (!window) return Error{window.error()};
  // From here show_title skips a title equal to the configured one.
  host->window_title_ = c.window.title;
  return host;
}

}  // namespace velto
