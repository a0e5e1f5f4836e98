/*
 * Keeps the last good report of what plays and passes the system's actions to the page. A report
 * goes through update, which tells the listeners when it differs from the last or the position
 * jumped. An action goes through act to the page's waiting reply, or into the queue when no reply
 * waits, so the two are not filled at the same time. A document reset drops reply, queue and
 * report together.
 */
#include "media/media_controls.hpp"

#include <utility>

namespace velto::media {

using channel::Answer;

MediaControls::MediaControls(std::function<Clock::time_point()> clock) : time_(std::move(clock)) {}

void MediaControls::register_operations(channel::CommandChannel& channel) {
  channel.add_operation(std::string(kUpdateOperation),
                        [this](channel::Call call, channel::Reply reply) { reply(update(call)); });
  channel.add_operation(std::string(kActionOperation), [this](channel::Call, channel::Reply reply) {
    wait_for_action(std::move(reply));
  });
  channel.add_document_reset_listener([this] { forget_page(); });
}

Answer MediaControls::update(const channel::Call& call) {
  if (call.bytes) return Answer::error("mediaUpdate takes no binary argument", 400);
  auto now = decode_now_playing(call.args.is_null() ? nlohmann::json::object() : call.args);
  if (!now) return Answer::error("invalid media state: " + now.error(), 400);
  // Runs even for a report equal to the last one, since only the clock can tell a jump from
  // ordinary progress.
  bool seeked = clock_.update(*now, time_());
  if (*now != now_ || seeked) {
    now_ = std::move(*now);
    changed(seeked);
  }
  return Answer::json(nullptr);
}

void MediaControls::wait_for_action(channel::Reply reply) {
  if (!queued_.empty()) {
    Action next = queued_.front();
    queued_.pop_front();
    reply(Answer::json(encode_action(next)));
    return;
  }
  // One waiting call at a time: an earlier one (a player that went away) is told "nothing".
  if (waiting_) (*std::exchange(waiting_, std::nullopt))(Answer::json(nullptr));
  waiting_ = std::move(reply);
}

void MediaControls::act(Action action) {
  // The slot is emptied before the reply runs, so a reply that asks again at once can be stored.
  if (waiting_) {
    (*std::exchange(waiting_, std::nullopt))(Answer::json(encode_action(action)));
    return;
  }
  if (queued_.size() == kMaxQueued) queued_.pop_front();
  queued_.push_back(action);
}

void MediaControls::forget_page() {
  if (waiting_) (*std::exchange(waiting_, std::nullopt))(Answer::json(nullptr));
  queued_.clear();
  clock_.update(NowPlaying{}, time_());
  if (now_ != NowPlaying{}) {
    now_ = NowPlaying{};
    changed(false);
  }
}

int MediaControls::add_listener(Listener listener) {
  listeners_.emplace(next_listener_, std::move(listener));
  return next_listener_++;
}

void MediaControls::changed(bool seeked) {
  for (const auto& [key, listener] : listeners_)
    listener(now_, seeked);
}

}  // namespace velto::media
