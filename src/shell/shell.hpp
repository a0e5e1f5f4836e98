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

#include "config/host_config.hpp"
#include "shell/page_calls.hpp"
#include "support/dispatcher.hpp"
#include "support/result.hpp"

namespace velto::shell {

struct ShellOptions {
  std::string identifier;
  std::string product_name;
  std::filesystem::path data_dir;  // web storage that must survive restarts
  std::filesystem::path cache_dir;
  bool debug_tools = false;
  std::string icon_bytes;  // window icon (any format GdkPixbuf reads); may be empty
  // Opens an http(s) link that leaves the asset origin; the default hands it to the desktop.
  std::function<void(const std::string& url)> open_external;
  // The document's title changed (the page's <title>); the window's own title is set_title's.
  std::function<void(const std::string& title)> document_title_changed;
  // The host publishes the system's media controls itself: the web view must not publish its own.
  bool host_media_controls = false;
};

struct WindowSpec {
  std::string label;
  std::string title;
  int width = 0;
  int height = 0;
  std::string url;
  // Where the window's size, place and maximised state are kept between runs (empty: nowhere).
  std::filesystem::path geometry_file;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Runs a task on the window's main loop; safe from any thread.
  virtual Dispatcher dispatcher() = 0;

  // The asset origin's scheme: every request to it and every navigation goes to the page-call
  // layer, which the backend only adapts to its web view's types.
  virtual void serve_origin(std::string scheme, std::shared_ptr<const PageCalls> calls) = 0;

  // Runs in every top-level document before its first script.
  virtual void add_document_start_script(std::string source) = 0;

  virtual Result<bool> create_window(const WindowSpec& spec) = 0;

  // Runs the message loop until the window closes.
  virtual Result<bool> run() = 0;

  // Raises the window and gives it the focus (another launch of the app asked for it).
  virtual void bring_forward() = 0;

  // The window's title, as the taskbar and the window switcher show it.
  virtual void set_title(const std::string& title) = 0;

  // Closes the window as the user's close button does; the message loop then ends.
  virtual void close() = 0;
  // Runs a script of the host in the current document (see page_event_script).
  virtual void run_page_script(const std::string& script) = 0;
};

WindowSpec window_spec(const config::WindowConfig& window);

// The backend of this platform.
Result<std::unique_ptr<Shell>> create_platform_shell(const ShellOptions& options);

}  // namespace velto::shell
