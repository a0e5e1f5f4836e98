// The host's end of the system media controls: the page reports what plays through the command
// channel, the system's controls (the MPRIS object on Linux) read it and hand actions back, which
// the page collects with a call that waits for the next one. The window title follows it too.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "channel/command_channel.hpp"
#include "media/now_playing.hpp"

namespace velto::media {

class MediaControls {
 public:
  // Called on every change of what plays; `seeked` when the position jumped.
  using Listener = std::function<void(const NowPlaying& now, bool seeked)>;
  // Actions waiting for the page beyond this many are dropped, oldest first.
  static constexpr std::size_t kMaxQueued = 16;

  explicit MediaControls(std::function<Clock::time_point()> clock = &Clock::now);
  MediaControls(const MediaControls&) = delete;
  MediaControls& operator=(const MediaControls&) = delete;

  // Adds the two operations to the channel (they must be in its permission set) and forgets the
  // page's player when its document goes.
  void register_operations(channel::CommandChannel& channel);

  // Hands an action of the system's controls to the page: to its waiting call, or queued until
  // the page asks.
  void act(Action action);

  const NowPlaying& now_playing() const { return now_; }
  std::int64_t position_us() const { return clock_.position_us(time_()); }
  // Returns a key for remove_listener.
  int add_listener(Listener listener);
  void remove_listener(int key) { listeners_.erase(key); }

  // The operations themselves (the channel calls these).
  channel::Answer update(const channel::Call& call);
  void wait_for_action(channel::Reply reply);
  void forget_page();

 private:
  void changed(bool seeked);

  std::function<Clock::time_point()> time_;
  NowPlaying now_;
  PlaybackClock clock_;
  std::optional<channel::Reply> waiting_;
  std::deque<Action> queued_;
  std::map<int, Listener> listeners_;
  int next_listener_ = 0;
};

}  // namespace velto::media
