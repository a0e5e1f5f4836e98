#include "media/system_controls.hpp"

namespace velto::media {

// WebView2 hands the page's media session (navigator.mediaSession: metadata, playback state and
// action handlers) to the System Media Transport Controls itself; a second session from the host
// would show the player twice in the media overlay.
bool host_publishes_system_controls() {
  return false;
}

std::unique_ptr<SystemControls> publish_system_controls(MediaControls&, SystemControlsOptions) {
  return nullptr;
}

}  // namespace velto::media
