// The system's now-playing controls, as each platform offers them. On Linux the host publishes
// them (MPRIS on the session bus, media/mpris.*); on Windows the web view's own media session
// already reaches the System Media Transport Controls, so the host publishes nothing and only
// keeps the window title (media/system_controls_windows.cpp).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "media/media_controls.hpp"

namespace velto::media {

struct SystemControlsOptions {
  std::string identity;       // the player's name as the desktop shows it
  std::string desktop_entry;  // the desktop file's name without ".desktop"
  std::function<void()> raise;
  std::function<void()> quit;
};

class SystemControls {
 public:
  virtual ~SystemControls() = default;
};

// True where the host publishes the controls itself; then the web view must not publish its own.
bool host_publishes_system_controls();

// Publishes the controls fed by `controls` (which must outlive the result); null where the host
// publishes none, or when the system has no place for them (no session bus).
std::unique_ptr<SystemControls> publish_system_controls(MediaControls& controls,
                                                        SystemControlsOptions options);

}  // namespace velto::media
