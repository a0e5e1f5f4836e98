/*
 * Checks the decoding of the page's reports, the window title, the playback clock, seek targets,
 * and MediaControls behind a real command channel. The refusal and title cases start from one
 * valid report and change only what the case is about. The channel tests dispatch framed calls and
 * move a hand-driven clock, so positions come out exact without sleeping.
 */
#include "media/media_controls.hpp"

#include <gtest/gtest.h>

namespace velto::media {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Times are in microseconds: 5 s into a track of 180 s. It has to stay valid as a whole, because a
// refusal case proves something only if its own change is the one reason to refuse.
json playing_args() {
  return {{"track",
           {{"id", "t1"},
            {"title", "Night Drive"},
            {"artist", "Mara Vos"},
            {"album", "Lights"},
            {"artUrl", "https://img.example/a/256x256.jpg"},
            {"lengthUs", 180000000}}},
          {"status", "playing"},
          {"positionUs", 5000000},
          {"canNext", true},
          {"canPrevious", false}};
}

TEST(NowPlayingDecode, TakesAWholeReport) {
  auto now = decode_now_playing(playing_args());
  ASSERT_TRUE(now) << now.error();
  ASSERT_TRUE(now->track.has_value());
  EXPECT_EQ(*now->track, (Track{"t1", "Night Drive", "Mara Vos", "Lights",
                                "https://img.example/a/256x256.jpg", 180000000}));
  EXPECT_EQ(now->status, Status::kPlaying);
  EXPECT_EQ(now->position_us, 5000000);
  EXPECT_TRUE(now->can_next);
  EXPECT_FALSE(now->can_previous);
}

TEST(NowPlayingDecode, NothingLoadedIsStoppedWithNothingToGoTo) {
  // canNext is sent as true, yet the result must equal an empty NowPlaying: without a track the
  // flag does not count.
  auto now = decode_now_playing({{"track", nullptr}, {"status", "stopped"}, {"canNext", true}});
  ASSERT_TRUE(now) << now.error();
  EXPECT_EQ(*now, NowPlaying{});
}

// One way to spoil a valid report: change edits it in place, and what is printed if the decoder
// accepts it anyway.
struct Refusal {
  const char* what;
  std::function<void(json&)> change;
};

class NowPlayingRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(NowPlayingRefusals, RefusesMalformedReports) {
  json args = playing_args();
  GetParam().change(args);
  EXPECT_FALSE(decode_now_playing(args)) << GetParam().what;
}

// The limits are tried one step past their end: kMaxText + 1 characters, kMaxMicros + 1
// microseconds. The length of 1 << 63 is one more than a signed 64-bit integer holds, so a decoder
// that merely converted it would see a negative number.
INSTANTIATE_TEST_SUITE_P(
    Cases, NowPlayingRefusals,
    ::testing::Values(
        Refusal{"not an object", [](json& a) { a = json::array({1}); }},
        Refusal{"an unknown field", [](json& a) { a["volume"] = 1; }},
        Refusal{"an unknown track field", [](json& a) { a["track"]["url"] = "x"; }},
        Refusal{"an unknown status", [](json& a) { a["status"] = "buffering"; }},
        Refusal{"no status", [](json& a) { a.erase("status"); }},
        Refusal{"playing without a track", [](json& a) { a["track"] = nullptr; }},
        Refusal{"a track without an id", [](json& a) { a["track"].erase("id"); }},
        Refusal{"an empty id", [](json& a) { a["track"]["id"] = ""; }},
        Refusal{"a title of another type", [](json& a) { a["track"]["title"] = 12; }},
        Refusal{"a title too long",
                [](json& a) { a["track"]["title"] = std::string(kMaxText + 1, 'a'); }},
        Refusal{"a control character", [](json& a) { a["track"]["artist"] = "a\nb"; }},
        Refusal{"a file address as art",
                [](json& a) { a["track"]["artUrl"] = "file:///etc/passwd"; }},
        Refusal{"a script address as art", [](json& a) { a["track"]["artUrl"] = "javascript:x"; }},
        Refusal{"a negative position", [](json& a) { a["positionUs"] = -1; }},
        Refusal{"a fractional position", [](json& a) { a["positionUs"] = 1.5; }},
        Refusal{"a position past a week", [](json& a) { a["positionUs"] = kMaxMicros + 1; }},
        Refusal{"a huge length", [](json& a) { a["track"]["lengthUs"] = std::uint64_t{1} << 63; }},
        Refusal{"a flag of another type", [](json& a) { a["canNext"] = "yes"; }}));

struct TitleCase {
  const char* status;
  const char* artist;
  const char* document;
  const char* expected;
};

class WindowTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitle, SaysWhereTheUserIs) {
  const TitleCase& c = GetParam();
  json args = playing_args();
  args["status"] = c.status;
  args["track"]["artist"] = c.artist;
  auto now = decode_now_playing(args);
  ASSERT_TRUE(now) << now.error();
  EXPECT_EQ(window_title(*now, c.document, "Velto Music"), c.expected);
}

// Only a playing track takes over the title, and without an artist the dash goes too. When paused,
// the document's own title shows, and if that is empty, the application name passed as the last
// argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowTitle,
    ::testing::Values(TitleCase{"playing", "Mara Vos", "Home · Velto Music",
                                "Night Drive \u2014 Mara Vos"},
                      TitleCase{"playing", "", "Home · Velto Music", "Night Drive"},
                      TitleCase{"paused", "Mara Vos", "Home · Velto Music", "Home · Velto Music"},
                      TitleCase{"paused", "Mara Vos", "", "Velto Music"}));

TEST(WindowTitle, NothingLoadedShowsTheDocument) {
  EXPECT_EQ(window_title(NowPlaying{}, "Library · Velto Music", "Velto Music"),
            "Library · Velto Music");
}

TEST(PlaybackClock, RunsOnWhilePlayingAndTellsJumpsFromProgress) {
  auto t0 = Clock::time_point{} + 1h;
  auto now = *decode_now_playing(playing_args());  // 5 s into a 180 s track
  PlaybackClock clock;
  // A first report is no jump, although it starts at 5 s rather than 0.
  EXPECT_FALSE(clock.update(now, t0));
  EXPECT_EQ(clock.position_us(t0 + 2s), 7000000);
  // The clock itself has reached 7 s here, so a report of 7.2 s is only 0.2 s off and must pass as
  // progress.
  now.position_us = 7200000;  // reported 2 s later: ordinary progress
  EXPECT_FALSE(clock.update(now, t0 + 2s));
  // One second after 7.2 s the clock expects about 8.2 s, so 60 s can only be a jump.
  now.position_us = 60000000;  // a seek
  EXPECT_TRUE(clock.update(now, t0 + 3s));
  now.status = Status::kPaused;
  EXPECT_FALSE(clock.update(now, t0 + 3s));
  EXPECT_EQ(clock.position_us(t0 + 10s), 60000000);  // paused: stands still
  now.status = Status::kPlaying;
  // Ten seconds on from 179 s would be 189 s, which the track's length cuts to 180 s.
  now.position_us = 179000000;
  clock.update(now, t0 + 10s);
  EXPECT_EQ(clock.position_us(t0 + 20s), 180000000);  // never past the end
  now.track->id = "t2";                               // another item from its start is no jump
  now.position_us = 0;
  EXPECT_FALSE(clock.update(now, t0 + 20s));
}

TEST(SeekTarget, ClampsAtTheStartAndPastTheEndMeansNext) {
  // The arguments are position, offset and length. 10 s + 5 s gives 15 s, 10 s - 30 s is held at
  // 0, and 10 s + 55 s = 65 s lies past the 60 s end, which gives no target.
  EXPECT_EQ(seek_target(10000000, 5000000, 60000000), 15000000);
  EXPECT_EQ(seek_target(10000000, -30000000, 60000000), 0);
  EXPECT_EQ(seek_target(10000000, 55000000, 60000000), std::nullopt);
  // The extreme offsets guard the arithmetic: 10 s + INT64_MAX does not fit in 64 bits, so the
  // result must not rest on a plain sum.
  EXPECT_EQ(seek_target(10000000, INT64_MIN, 60000000), 0);
  EXPECT_EQ(seek_target(10000000, INT64_MAX, 60000000), std::nullopt);
}

class MediaControlsTest : public ::testing::Test {
 protected:
  // The controls read time_ through the lambda, so a test moves their clock by changing that
  // member. The listener records what it is told, which lets tests count announcements and jumps
  // separately.
  MediaControlsTest()
      : channel_("velto://localhost", media_operations()), controls_([this] { return time_; }) {
    controls_.register_operations(channel_);
    controls_.add_listener([this](const NowPlaying& now, bool seeked) {
      seen_.push_back(now);
      seeks_ += seeked ? 1 : 0;
    });
  }

  // For calls that are answered during dispatch. The reply refers to the local out, so an action
  // call must find something queued; one left waiting would hold a reference to a variable that
  // has ended.
  std::optional<channel::Answer> call(std::string_view op, const json& args) {
    std::optional<channel::Answer> out;
    channel_.dispatch({"POST", std::string(op), "velto://localhost/", "velto://localhost", "doc-1",
                       channel::encode_frame(args)},
                      [&](channel::Answer a) { out.emplace(std::move(a)); });
    return out;
  }

  Clock::time_point time_ = Clock::time_point{} + 1h;
  channel::CommandChannel channel_;
  MediaControls controls_;
  std::vector<NowPlaying> seen_;
  int seeks_ = 0;
};

TEST_F(MediaControlsTest, ReportsReachTheListenersOnceAndBadOnesAreRefused) {
  auto answer = call(kUpdateOperation, playing_args());
  ASSERT_TRUE(answer && answer->is_json());
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].track->title, "Night Drive");
  // time_ has not moved, so 5 s is also where the clock stands: the report is equal and there is
  // no jump.
  call(kUpdateOperation, playing_args());  // the same again: nothing new
  EXPECT_EQ(seen_.size(), 1u);

  json bad = playing_args();
  bad["status"] = "loud";
  answer = call(kUpdateOperation, bad);
  ASSERT_TRUE(answer && answer->is_error());
  EXPECT_EQ(answer->error_value().status, 400);
  EXPECT_EQ(controls_.now_playing().status, Status::kPlaying);  // the last good report stays

  json later = playing_args();
  later["positionUs"] = 90000000;
  // The clock moves from 5 s to 6 s, so the reported 90 s counts as a seek.
  time_ += 1s;
  call(kUpdateOperation, later);
  EXPECT_EQ(seeks_, 1);
  EXPECT_EQ(controls_.position_us(), 90000000);
}

TEST_F(MediaControlsTest, ActionsReachTheWaitingCallOrWaitInOrder) {
  auto waiting = std::optional<channel::Answer>{};
  channel_.dispatch({"POST", std::string(kActionOperation), "velto://localhost/",
                     "velto://localhost", "doc-1", channel::encode_frame(nullptr)},
                    [&](channel::Answer a) { waiting.emplace(std::move(a)); });
  EXPECT_FALSE(waiting.has_value());  // nothing asked yet: the call waits
  controls_.act({ActionKind::kPlayPause});
  ASSERT_TRUE(waiting.has_value());
  EXPECT_EQ(waiting->json_value(), json({{"action", "playPause"}}));

  // The waiting reply was used up by playPause, so these two are queued and come out in the order
  // they went in.
  controls_.act({ActionKind::kNext});
  controls_.act({ActionKind::kSeekTo, 42000000});
  EXPECT_EQ(call(kActionOperation, nullptr)->json_value(), json({{"action", "next"}}));
  EXPECT_EQ(call(kActionOperation, nullptr)->json_value(),
            json({{"action", "seekTo"}, {"positionUs", 42000000}}));
}

TEST_F(MediaControlsTest, AnotherWaitingCallReleasesTheFirstWithNothing) {
  std::vector<json> answers;
  for (int i = 0; i < 2; ++i) {
    channel_.dispatch({"POST", std::string(kActionOperation), "velto://localhost/",
                       "velto://localhost", "doc-1", channel::encode_frame(nullptr)},
                      [&](channel::Answer a) { answers.push_back(a.json_value()); });
  }
  // The second call pushed the first out with null and now waits itself.
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].is_null());
  controls_.act({ActionKind::kStop});
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], json({{"action", "stop"}}));
}

TEST_F(MediaControlsTest, TheQueueKeepsTheNewestActions) {
  // 19 actions numbered 0 to 18 go through 16 places, so 0, 1 and 2 are dropped and 3 is the
  // oldest left.
  for (std::size_t i = 0; i < MediaControls::kMaxQueued + 3; ++i) {
    controls_.act({ActionKind::kSeekTo, static_cast<std::int64_t>(i)});
  }
  EXPECT_EQ(call(kActionOperation, nullptr)->json_value()["positionUs"], 3);
}

TEST_F(MediaControlsTest, ANewDocumentForgetsThePlayerAndItsActions) {
  call(kUpdateOperation, playing_args());
  controls_.act({ActionKind::kNext});
  std::optional<channel::Answer> waiting;
  channel_.reset_documents();
  EXPECT_EQ(controls_.now_playing(), NowPlaying{});
  // One entry is the report, the other the reset, which listeners hear of because something was
  // loaded.
  ASSERT_EQ(seen_.size(), 2u);
  EXPECT_FALSE(seen_.back().track.has_value());
  // An action still in the queue would answer this call during dispatch, so a call left waiting
  // shows that the queue is empty.
  channel_.dispatch({"POST", std::string(kActionOperation), "velto://localhost/",
                     "velto://localhost", "doc-2", channel::encode_frame(nullptr)},
                    [&](channel::Answer a) { waiting.emplace(std::move(a)); });
  EXPECT_FALSE(waiting.has_value());  // the old document's "next" is gone
}

}  // namespace
}  // namespace velto::media
