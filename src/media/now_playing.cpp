/*
 * Checks what the page reports about playback and answers what the system's controls need to know
 * from it. decode_now_playing passes each field through the small helpers and returns the first
 * error it meets, so a caller gets either a whole checked NowPlaying or none. PlaybackClock keeps
 * the last report together with its arrival time; it is the state that lets a position be worked
 * out between reports and a new report be compared with the expected one.
 */
#include "media/now_playing.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "net/url.hpp"

namespace velto::media {
namespace {

using nlohmann::json;

// A position that differs from the expected one by more than this was a jump.
constexpr std::int64_t kJumpTolerance = 1'500'000;

// Succeeds only with true, so callers need to look at the error alone. It runs before the field
// helpers, which can then rely on object being a JSON object.
Result<bool> only_fields(const json& object, std::initializer_list<std::string_view> known,
                         std::string_view where) {
  if (!object.is_object()) return fail(std::string(where) + " must be an object");
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      return fail("unknown field " + std::string(where) + "." + key);
    }
  }
  return true;
}

// A missing field and an explicit null count the same: an error when required, otherwise an empty
// string. A required field may still be an empty string, so decode_track tests id for that itself.
// The limit counts bytes, not characters.
Result<std::string> text_field(const json& object, std::string_view name, bool required,
                               std::size_t limit = kMaxText) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) {
    if (required) return fail(std::string(name) + " is required");
    return std::string();
  }
  if (!it->is_string()) return fail(std::string(name) + " must be a string");
  const auto& text = it->get_ref<const std::string&>();
  if (text.size() > limit) return fail(std::string(name) + " is too long");
  // The cast matters where char is signed: the bytes of a UTF-8 sequence would be negative there
  // and look like control characters.
  if (std::any_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    return fail(std::string(name) + " holds a control character");
  }
  return text;
}

Result<std::int64_t> micros_field(const json& object, std::string_view name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return std::int64_t{0};
  if (!it->is_number_integer()) return fail(std::string(name) + " must be a whole number");
  // The JSON library stores large positive numbers as unsigned. They are compared as such, because
  // a value above the signed range would turn negative in get<std::int64_t>() and be judged
  // wrongly. After this check the conversion below cannot lose anything.
  if (it->is_number_unsigned()
          ? it->get<std::uint64_t>() > std::uint64_t(kMaxMicros)
          : (it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > kMaxMicros)) {
    return fail(std::string(name) + " is out of range");
  }
  return it->get<std::int64_t>();
}

// An absent flag is a successful result that holds false, so callers must test for an error first
// and read the value afterwards.
Result<bool> flag_field(const json& object, std::string_view name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return false;
  if (!it->is_boolean()) return fail(std::string(name) + " must be true or false");
  return it->get<bool>();
}

Result<Track> decode_track(const json& value) {
  if (auto known =
          only_fields(value, {"id", "title", "artist", "album", "artUrl", "lengthUs"}, "track");
      !known) {
    return Error{known.error()};
  }
  Track track;
  auto id = text_field(value, "id", true);
  if (!id) return Error{id.error()};
  if (id->empty()) return fail("id must not be empty");
  auto title = text_field(value, "title", true);
  if (!title) return Error{title.error()};
  auto artist = text_field(value, "artist", false);
  if (!artist) return Error{artist.error()};
  auto album = text_field(value, "album", false);
  if (!album) return Error{album.error()};
  auto art = text_field(value, "artUrl", false, kMaxUrl);
  if (!art) return Error{art.error()};
  // An absent address arrives here as an empty string, which parse_http_url would refuse, so it is
  // let through first. The text is kept as the page wrote it, not in a normalised form.
  if (!art->empty() && !net::parse_http_url(*art)) return fail("artUrl must be an http(s) address");
  auto length = micros_field(value, "lengthUs");
  if (!length) return Error{length.error()};
  return Track{std::move(*id),    std::move(*title), std::move(*artist),
               std::move(*album), std::move(*art),   *length};
}

}  // namespace

const std::vector<std::string>& media_operations() {
  static const std::vector<std::string> ops{std::string(kUpdateOperation),
                                            std::string(kActionOperation)};
  return ops;
}

Result<NowPlaying> decode_now_playing(const json& args) {
  if (auto known =
          only_fields(args, {"track", "status", "positionUs", "canNext", "canPrevious"}, "args");
      !known) {
    return Error{known.error()};
  }
  NowPlaying now;
  auto status = text_field(args, "status", true);
  if (!status) return Error{status.error()};
  if (*status == "playing") {
    now.status = Status::kPlaying;
  } else if (*status == "paused") {
    now.status = Status::kPaused;
  } else if (*status == "stopped") {
    now.status = Status::kStopped;
  } else {
    return fail("status must be playing, paused or stopped");
  }
  if (auto it = args.find("track"); it != args.end() && !it->is_null()) {
    auto track = decode_track(*it);
    if (!track) return Error{track.error()};
    now.track = std::move(*track);
  }
  if (!now.track && now.status != Status::kStopped) return fail("a status without a track");
  auto position = micros_field(args, "positionUs");
  if (!position) return Error{position.error()};
  now.position_us = *position;
  auto next = flag_field(args, "canNext");
  if (!next) return Error{next.error()};
  auto previous = flag_field(args, "canPrevious");
  if (!previous) return Error{previous.error()};
  now.can_next = *next;
  now.can_previous = *previous;
  // The reset comes after all fields were checked, so a bad position is refused even without a
  // track. A stopped report with canNext true and no track ends up with canNext false and position
  // 0.
  if (!now.track) now = NowPlaying{};  // nothing loaded: nothing to show or to go to
  return now;
}

std::string_view status_name(Status status) {
  switch (status) {
    case Status::kPlaying:
      return "Playing";
    case Status::kPaused:
      return "Paused";
    // Leaves the switch for the shared return, which also gives a value outside the enum a defined
    // answer.
    case Status::kStopped:
      break;
  }
  return "Stopped";
}

json encode_action(const Action& action) {
  // Indexed by the numeric value of ActionKind, so the names must stay in the order of the enum:
  // kSeekTo is 6 and picks "seekTo". A new kind needs its name at the same place.
  static constexpr std::array<std::string_view, 7> kNames = {
      "play", "pause", "playPause", "next", "previous", "stop", "seekTo"};
  json out = {{"action", kNames[static_cast<std::size_t>(action.kind)]}};
  if (action.kind == ActionKind::kSeekTo) out["positionUs"] = action.position_us;
  return out;
}

std::string window_title(const NowPlaying& now, std::string_view document_title,
                         std::string_view product_name) {
  if (now.status == Status::kPlaying && now.track) {
    std::string title = now.track->title;
    if (!now.track->artist.empty()) title += " \u2014 " + now.track->artist;
    return title;
  }
  return std::string(document_title.empty() ? product_name : document_title);
}

// Compares first and stores afterwards: position_us(at) must still see the old report to give the
// expected position. If 10 s was reported while playing and 2 s pass, 12 s is expected; a report
// of 13 s is within the tolerance, one of 4 s is a jump. A first report or a change of track id is
// never a jump.
bool PlaybackClock::update(const NowPlaying& now, Clock::time_point at) {
  bool same_item = now.track && last_.track && now.track->id == last_.track->id;
  bool jumped = same_item && std::llabs(now.position_us - position_us(at)) > kJumpTolerance;
  last_ = now;
  at_ = at;
  return jumped;
}

std::int64_t PlaybackClock::position_us(Clock::time_point at) const {
  if (!last_.track) return 0;
  std::int64_t position = last_.position_us;
  // Only playing time counts; a paused item stays at its reported position. A time before the
  // report adds nothing, so the position does not run backwards.
  if (last_.status == Status::kPlaying && at > at_) {
    position += std::chrono::duration_cast<std::chrono::microseconds>(at - at_).count();
  }
  // Without a fresh report the sum would run past the end of the track; an unknown length, 0, sets
  // no bound.
  if (last_.track->length_us > 0) position = std::min(position, last_.track->length_us);
  return position;
}

std::optional<std::int64_t> seek_target(std::int64_t position_us, std::int64_t offset_us,
                                        std::int64_t length_us) {
  // Offsets come from outside the process: any 64-bit value, so keep the sum in range.
  offset_us = std::clamp(offset_us, -kMaxMicros, kMaxMicros);
  std::int64_t target = position_us + offset_us;
  // At 195 s of a 200 s track, an offset of +10 s gives 205 s and so no target, while +5 s lands
  // exactly on the end and is returned. At 5 s, an offset of -10 s gives -5 s, which becomes 0.
  if (length_us > 0 && target > length_us) return std::nullopt;
  return std::max<std::int64_t>(0, target);
}

}  // namespace velto::media
