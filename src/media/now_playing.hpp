// What plays, as the page tells the host, and what the system's media controls ask the page to do.
// Backend-neutral: the MPRIS object (Linux) and the window title read it; nothing here knows GLib
// or Windows.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace velto::media {

// The command-channel operations of the media controls: the page reports what plays, and waits
// for the next thing the system's controls ask of it.
inline constexpr std::string_view kUpdateOperation = "mediaUpdate";
inline constexpr std::string_view kActionOperation = "mediaNextAction";
const std::vector<std::string>& media_operations();

// Longest texts and addresses the page may send; anything longer is refused, not cut.
inline constexpr std::size_t kMaxText = 1024;
inline constexpr std::size_t kMaxUrl = 4096;
// Positions and lengths in microseconds, at most a week.
inline constexpr std::int64_t kMaxMicros = std::int64_t{7} * 24 * 3600 * 1000000;

enum class Status { kStopped, kPlaying, kPaused };

struct Track {
  std::string id;
  std::string title;
  std::string artist;          // empty when unknown
  std::string album;           // empty when unknown
  std::string art_url;         // an http(s) address, or empty
  std::int64_t length_us = 0;  // 0 when unknown

  bool operator==(const Track&) const = default;
};

struct NowPlaying {
  std::optional<Track> track;
  Status status = Status::kStopped;
  std::int64_t position_us = 0;  // where playback stood when the page reported
  bool can_next = false;
  bool can_previous = false;

  bool operator==(const NowPlaying&) const = default;
};

// Decodes the arguments of kUpdateOperation strictly: known fields only, each of its type and
// within its bounds; a status other than stopped needs a track.
Result<NowPlaying> decode_now_playing(const nlohmann::json& args);

std::string_view status_name(Status status);  // "Playing", "Paused", "Stopped" (MPRIS spelling)

enum class ActionKind { kPlay, kPause, kPlayPause, kNext, kPrevious, kStop, kSeekTo };

struct Action {
  ActionKind kind = ActionKind::kPlay;
  std::int64_t position_us = 0;  // kSeekTo: where to go

  bool operator==(const Action&) const = default;
};

// The answer of kActionOperation: {"action": "play" | ... | "seekTo", "positionUs": N}.
nlohmann::json encode_action(const Action& action);

// The window's title: while music plays, the current item ("Title — Artist"); otherwise the
// document's title, and the product's name while the document has none.
std::string window_title(const NowPlaying& now, std::string_view document_title,
                         std::string_view product_name);

using Clock = std::chrono::steady_clock;

// The position between the page's reports: it runs on at normal speed while playing.
class PlaybackClock {
 public:
  // Takes a new report; true when the position jumped (a seek, or a restart of the same item)
  // rather than running on as expected.
  bool update(const NowPlaying& now, Clock::time_point at);
  std::int64_t position_us(Clock::time_point at) const;

 private:
  NowPlaying last_;
  Clock::time_point at_{};
};

// Where a relative seek of the system's controls lands: clamped at the start; past the end of a
// track of known length it means "next" (none is returned then).
std::optional<std::int64_t> seek_target(std::int64_t position_us, std::int64_t offset_us,
                                        std::int64_t length_us);

}  // namespace velto::media
