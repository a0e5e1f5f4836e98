// What ties the host into the desktop beyond its window: links that open the app (from the
// command line or a later launch) and the page's message notifications.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "channel/command_channel.hpp"
#include "desktop/launch_link.hpp"
#include "desktop/notifier.hpp"
#include "shell/shell.hpp"

namespace velto {

inline constexpr std::string_view kNotifyOperation = config::kDesktopNotifyOperation;

class DesktopIntegration {
 public:
  // Replaces the system notifier (the host's tests record notices); `click` acts as a click.
  using NotifyProbe = std::function<void(const desktop::Notice&, std::function<void()> click)>;

  DesktopIntegration(shell::Shell& shell, desktop::LinkRules rules, const std::string& product_name,
                     const std::string& identifier, NotifyProbe probe = {});

  // desktopNotify {tag, title, body, path}: shows a notice whose click opens the in-app path.
  void register_operations(channel::CommandChannel& channel);

  // A link a launch was given (empty: none): brings the window forward and opens the link's
  // page through the app's router; a refused link is logged and only the window comes forward.
  void open_link(std::string_view link);

 private:
  void open_path(const std::string& path);

  shell::Shell& shell_;
  desktop::LinkRules rules_;
  NotifyProbe probe_;
  std::unique_ptr<desktop::Notifier> notifier_;
};

}  // namespace velto
