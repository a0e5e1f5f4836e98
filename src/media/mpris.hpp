// The player on the session bus as an MPRIS player (org.mpris.MediaPlayer2 and its Player
// interface), so the desktop's now-playing controls and the keyboard's media keys drive it.
// Linux only; GDBus on the window's main loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "media/system_controls.hpp"

namespace velto::media {

// The player's well-known name on the session bus.
inline constexpr const char* kMprisBusName = "org.mpris.MediaPlayer2.VeltoMusic";

// The object path naming a track in the metadata ("mpris:trackid"): any id, escaped into path
// characters; the "no track" path for an empty one.
std::string track_object_path(std::string_view id);

class MprisPlayer final : public SystemControls {
 public:
  // Connects to the session bus and publishes the player; null (and a note on standard error)
  // when there is no session bus.
  static std::unique_ptr<MprisPlayer> start(MediaControls& controls, SystemControlsOptions options);
  ~MprisPlayer() override;
  MprisPlayer(const MprisPlayer&) = delete;
  MprisPlayer& operator=(const MprisPlayer&) = delete;

  struct State;

 private:
  explicit MprisPlayer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace velto::media
