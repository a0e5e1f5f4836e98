// The window shell: one small interface, one file per backend (webkitgtk_* here; a WebView2
// backend implements the same interface on Windows).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channel/command_channel.hpp"
#include "config/host_config.hpp"
#include "support/dispatcher.hpp"
#include "support/result.hpp"

namespace velto::shell {

// A plain response record for a request to the asset origin.
struct OriginResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Answers a request path (no query or fragment) of the asset origin.
using OriginHandler = std::function<OriginResponse(std::string_view path)>;

struct ShellOptions {
  std::string identifier;
  std::string product_name;
  std::filesystem::path data_dir;  // web storage that must survive restarts
  std::filesystem::path cache_dir;
  bool debug_tools = false;
  std::string icon_bytes;  // window icon (any format GdkPixbuf reads); may be empty
  // Opens an http(s) link that leaves the asset origin; the default hands it to the desktop.
  std::function<void(const std::string& url)> open_external;
};

struct WindowSpec {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  std::string url;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Runs a task on the window's main loop; safe from any thread.
  virtual Dispatcher dispatcher() = 0;

  // The asset origin: scheme and host of the documents; every request to it goes to the handler.
  virtual void serve_origin(std::string scheme, std::string origin, OriginHandler handler) = 0;

  // Runs in every top-level document before its first script.
  virtual void add_document_start_script(std::string source) = 0;

  // Carries calls from the asset origin's documents to the channel's operations.
  virtual void attach_channel(const channel::CommandChannel& channel) = 0;

  virtual Result<bool> create_window(const WindowSpec& spec) = 0;

  // Runs the message loop until the window closes.
  virtual Result<bool> run() = 0;

  // Raises the window and gives it the focus (another launch of the app asked for it).
  virtual void bring_forward() = 0;
};

WindowSpec window_spec(const config::WindowConfig& window);

// The backend of this platform.
Result<std::unique_ptr<Shell>> create_platform_shell(const ShellOptions& options);

}  // namespace velto::shell
