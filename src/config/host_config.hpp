// The host's built-in configuration: fixed at build time, built once at start.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assets/asset_table.hpp"
#include "channel/bridge_operations.hpp"
#include "config/product_version.h"
#include "desktop/launch_link.hpp"
#include "net/url.hpp"
#include "support/result.hpp"

namespace velto::config {

inline constexpr const char* kProductName = "Velto Music";
inline constexpr const char* kVersion = VELTO_PRODUCT_VERSION;  // package.json's version
inline constexpr const char* kIdentifier = "com.veltomusic.desktop";
inline constexpr const char* kDescription = "Velto Music Desktop App";
inline constexpr const char* kExecutableName = "VeltoMusic";
// The documents' own origin. WebKitGTK answers a scheme registered for the host; WebView2 answers
// a virtual https host under ".localhost", which never reaches the network.
#ifdef _WIN32
inline constexpr const char* kAssetScheme = "https";
inline constexpr const char* kAssetOrigin = "https://velto.localhost";
#else
inline constexpr const char* kAssetScheme = "velto";
inline constexpr const char* kAssetOrigin = "velto://localhost";
#endif

// The operations of the HTTP bridge; with the media controls' two, the only ones the page may call.
inline const std::vector<std::string>& bridge_operations() {
  static const std::vector<std::string> ops(std::begin(channel::bridge_ops::kAll),
                                            std::end(channel::bridge_ops::kAll));
  return ops;
}

// The desktop integration's operations (message notifications).
inline constexpr const char* kDesktopNotifyOperation = "desktopNotify";

struct WindowConfig {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  std::string url;  // on the asset origin
};

// What a window's documents may use: its command-channel operations and the bridge's URL scope.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> operations;
  std::vector<net::Origin> http_scope;  // origin followed by "/*": any path under it
};

struct Origins {
  net::Origin api;
  net::Origin storage;
  net::Origin streaming;
};

// Values that come from the build (CMake cache variables).
struct BuildSettings {
  std::string api_origin;
  std::string storage_origin;
  std::string streaming_origin;
  bool debug_tools = false;
};

struct HostConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string executable_name;
  WindowConfig window;
  Capability capability;
  Origins origins;
  std::string asset_scheme;
  std::string asset_origin;
  std::filesystem::path data_dir;   // per-user application data folder
  std::filesystem::path cache_dir;  // per-user cache folder
  bool debug_tools = false;
  const assets::AssetTable* assets = nullptr;
  desktop::LinkRules links;  // which links a launch may open

  std::filesystem::path cookie_jar_path() const;
};

BuildSettings built_in_settings();

Result<HostConfig> build_host_config(const BuildSettings& settings,
                                     const assets::AssetTable& assets);

using ConfigBuilder = std::function<Result<HostConfig>()>;

// Runs the builder on its own thread with the given stack size and waits for it. Fails when the
// thread cannot be created or the builder fails.
Result<HostConfig> build_on_thread(const ConfigBuilder& builder, std::size_t stack_size);

inline constexpr std::size_t kConfigStackSize = 8 * 1024 * 1024;

}  // namespace velto::config
