// Drives a real host window from the host's own tests, benchmarks and tools: waits for loads,
// runs scripts in the page and takes snapshots. Used under Xvfb; the program itself never uses it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lib/host.hpp"
#include "shell/webkitgtk_shell.hpp"
#include "testsupport/test_config.hpp"

namespace velto::testing {

// The path of the bridge's guest module in the asset store ("/assets/dist-js-<hash>.js").
std::string guest_module_path();

class WindowDriver {
 public:
  static Result<std::unique_ptr<WindowDriver>> start(config::HostConfig config,
                                                     Host::Probes probes = {});
  ~WindowDriver();

  Host& host() { return *host_; }
  WebKitWebView* view() const;

  // How long a wait gives the window by default: a fresh web process on a loaded machine (the
  // test run's other programs share it) can take well over 20 s to load the first page.
  static constexpr std::chrono::seconds kPatience{60};

  // Waits for the next finished load (or the one already finished when none was started since).
  bool wait_loaded(std::chrono::milliseconds timeout = kPatience);
  void load(const std::string& uri);

  // Runs an async function body in the page; its value comes back as JSON text.
  Result<std::string> eval(const std::string& body,
                           std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Polls a JavaScript expression until it is true.
  bool wait_for(const std::string& expression, std::chrono::milliseconds timeout = kPatience);

  Result<bool> snapshot(const std::filesystem::path& png);

  // Lets the main loop run for a while.
  void pump(std::chrono::milliseconds duration);

 private:
  WindowDriver() = default;
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);

  std::unique_ptr<Host> host_;
  int loads_finished_ = 0;
  int loads_seen_ = 0;
};

}  // namespace velto::testing
