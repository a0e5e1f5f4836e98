// The MPRIS object on a private session bus (GTestDBus starts its own dbus-daemon): what a bus
// client reads, and what its calls hand to the page.
#include "media/mpris.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "support/c_handle.hpp"

namespace velto::media {
namespace {

using json = nlohmann::json;

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

using VariantRef = CHandle<GVariant, g_variant_unref>;

// The player and the client have separate connections to the private bus, both served by the
// test's own main context. Nothing arrives unless the test iterates that context, which is what
// call and pump are for.
class MprisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_find_program_in_path("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    bus_.reset(g_test_dbus_new(G_TEST_DBUS_NONE));
    // Must come before start: it puts the private daemon's address into the environment, where the
    // lookup of the session bus finds it.
    g_test_dbus_up(bus_.get());
    player_ = MprisPlayer::start(controls_, {"Velto Music", "com.veltomusic.desktop",
                                             [this] { ++raised_; }, [this] { ++quit_; }});
    ASSERT_NE(player_, nullptr);
    client_.reset(g_dbus_connection_new_for_address_sync(
        g_test_dbus_get_bus_address(bus_.get()),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    ASSERT_NE(client_, nullptr);
    g_dbus_connection_signal_subscribe(
        client_.get(), nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged", kPath,
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* params, gpointer self) {
          // The signal carries the interface name, the changed values and the invalidated names;
          // child 1 is the dictionary of changed values. The child comes with its own reference,
          // which the stored handle releases.
          GVariant* changed = g_variant_get_child_value(params, 1);
          static_cast<MprisTest*>(self)->changes_.emplace_back(changed);
        },
        this, nullptr);
  }

  void TearDown() override {
    // Both connections go while the daemon still runs, because the player's destructor talks to
    // the bus.
    player_.reset();
    client_.reset();
    // TearDown also runs after SetUp has skipped the test, and then there is no bus to stop.
    if (bus_) g_test_dbus_down(bus_.get());
  }

  // A call from the client, answered by the object on the same main context.
  VariantRef call(const char* iface, const char* method, GVariant* params = nullptr) {
    struct Out {
      VariantRef value;
      bool done = false;
    } out;
    // A blocking call would deadlock, since the player answers on this same thread. The loop below
    // serves both ends until the callback has run, so out stays alive long enough. The 5000 ms
    // timeout ends the wait with an empty value if no answer comes.
    g_dbus_connection_call(
        client_.get(), kMprisBusName, kPath, iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          o->value.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
          o->done = true;
        },
        &out);
    while (!out.done)
      g_main_context_iteration(nullptr, TRUE);
    return std::move(out.value);
  }

  VariantRef get(const char* iface, const char* name) {
    VariantRef reply =
        call("org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", iface, name));
    if (!reply) return nullptr;
    GVariant* boxed = nullptr;
    // Unpacking the variant yields a new reference, which the returned handle owns.
    g_variant_get(reply.get(), "(v)", &boxed);
    return VariantRef(boxed);
  }

  // A failed read or a value of another type gives an empty string, so the comparison in the test
  // fails instead of the read crashing.
  std::string text(const char* iface, const char* name) {
    VariantRef v = get(iface, name);
    return v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_STRING)
               ? g_variant_get_string(v.get(), nullptr)
               : "";
  }

  // Goes straight to update, without a channel or framing.
  void report(const json& args) {
    channel::Call c{"doc-1", std::string(kUpdateOperation), args, std::nullopt, ""};
    ASSERT_TRUE(controls_.update(c).is_json());
  }

  // The next action the page would get (or null when none is waiting).
  json next_action() {
    // "none" marks a reply that has not run. That reply is then waiting with a reference to out,
    // so forget_page answers it with null before the variable ends. This also wipes the current
    // report, so a test has to report again after a null result.
    json out = "none";
    controls_.wait_for_action([&](channel::Answer a) { out = a.json_value(); });
    if (out == "none") controls_.forget_page();  // release the call that would wait
    return out;
  }

  void pump() {
    // Runs only what is ready now; a signal still on its way through the daemon can arrive later.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // The slash in the id makes its object path need escaping, and the album is left out so that a
  // test can check its absence.
  static json playing(const char* status = "playing") {
    return {{"track",
             {{"id", "trk/1"},
              {"title", "Night Drive"},
              {"artist", "Mara Vos"},
              {"artUrl", "https://img.example/a.jpg"},
              {"lengthUs", 180000000}}},
            {"status", status},
            {"positionUs", 5000000},
            {"canNext", true},
            {"canPrevious", false}};
  }

  CHandle<GTestDBus, g_object_unref> bus_;
  CHandle<GDBusConnection, g_object_unref> client_;
  // Declared before player_, whose destructor takes its listener off these controls.
  MediaControls controls_;
  std::unique_ptr<MprisPlayer> player_;
  std::vector<VariantRef> changes_;
  int raised_ = 0;
  int quit_ = 0;
};

TEST_F(MprisTest, NamesThePlayerAndItsDesktopEntry) {
  EXPECT_EQ(text("org.mpris.MediaPlayer2", "Identity"), "Velto Music");
  EXPECT_EQ(text("org.mpris.MediaPlayer2", "DesktopEntry"), "com.veltomusic.desktop");
  // No report has been made yet, so this is the state of an empty player.
  EXPECT_EQ(text(kPlayer, "PlaybackStatus"), "Stopped");
  VariantRef raise = get("org.mpris.MediaPlayer2", "CanRaise");
  EXPECT_TRUE(raise && g_variant_get_boolean(raise.get()));
}

TEST_F(MprisTest, ShowsWhatPlaysAndAnnouncesChanges) {
  report(playing());
  pump();
  EXPECT_EQ(text(kPlayer, "PlaybackStatus"), "Playing");
  VariantRef meta = get(kPlayer, "Metadata");
  ASSERT_TRUE(meta);
  GVariantDict dict;
  g_variant_dict_init(&dict, meta.get());
  // The & formats below borrow their strings from the metadata, so they are compared before the
  // dictionary is cleared.
  const char* title = nullptr;
  const char* track = nullptr;
  const char* art = nullptr;
  gint64 length = 0;
  EXPECT_TRUE(g_variant_dict_lookup(&dict, "xesam:title", "&s", &title));
  EXPECT_TRUE(g_variant_dict_lookup(&dict, "mpris:trackid", "&o", &track));
  EXPECT_TRUE(g_variant_dict_lookup(&dict, "mpris:artUrl", "&s", &art));
  EXPECT_TRUE(g_variant_dict_lookup(&dict, "mpris:length", "x", &length));
  EXPECT_FALSE(g_variant_dict_contains(&dict, "xesam:album"));  // unknown: left out
  EXPECT_STREQ(title, "Night Drive");
  EXPECT_EQ(std::string(track), track_object_path("trk/1"));
  EXPECT_STREQ(art, "https://img.example/a.jpg");
  EXPECT_EQ(length, 180000000);
  g_variant_dict_clear(&dict);
  VariantRef position = get(kPlayer, "Position");
  ASSERT_TRUE(position);
  // These controls run on the real clock, so the position is 5 s plus whatever time has passed
  // since the report.
  EXPECT_GE(g_variant_get_int64(position.get()), 5000000);

  // Taken before the report, so the loop can tell the new signal from earlier ones. It gives up
  // after 200 rounds of 10 ms, about 2 s.
  std::size_t before = changes_.size();
  report(playing("paused"));
  // The signal goes through the bus daemon: wait for it.
  for (int i = 0; i < 200 && changes_.size() == before; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(10000);
  }
  ASSERT_GT(changes_.size(), before);
  GVariantDict last;
  g_variant_dict_init(&last, changes_.back().get());
  const char* status = nullptr;
  EXPECT_TRUE(g_variant_dict_lookup(&last, "PlaybackStatus", "&s", &status));
  EXPECT_STREQ(status, "Paused");
  EXPECT_FALSE(g_variant_dict_contains(&last, "Metadata"));  // only what changed
  g_variant_dict_clear(&last);
}

TEST_F(MprisTest, CallsBecomeThePagesActions) {
  report(playing());
  call(kPlayer, "PlayPause");
  EXPECT_EQ(next_action(), json({{"action", "playPause"}}));
  call(kPlayer, "Next");
  EXPECT_EQ(next_action(), json({{"action", "next"}}));
  call(kPlayer, "Previous");  // cannot go back: nothing happens
  EXPECT_TRUE(next_action().is_null());
  report(playing());
  // From 5 s, an offset of 10 s leads to 15 s, plus the time that has passed since the report;
  // hence the lower bound below.
  call(kPlayer, "Seek", g_variant_new("(x)", gint64{10000000}));
  json seek = next_action();
  EXPECT_EQ(seek["action"], "seekTo");
  EXPECT_GE(seek["positionUs"].get<std::int64_t>(), 15000000);
  report(playing());
  // 5 s + 900 s lies far past the 180 s end, so the seek turns into "next".
  call(kPlayer, "Seek", g_variant_new("(x)", gint64{900000000}));  // past the end
  EXPECT_EQ(next_action(), json({{"action", "next"}}));
  report(playing());
  call(kPlayer, "SetPosition", g_variant_new("(ox)", "/com/veltomusic/track/other", 1));
  EXPECT_TRUE(next_action().is_null());  // not the current track
  report(playing());
  std::string path = track_object_path("trk/1");
  call(kPlayer, "SetPosition", g_variant_new("(ox)", path.c_str(), gint64{60000000}));
  EXPECT_EQ(next_action(), json({{"action", "seekTo"}, {"positionUs", 60000000}}));
  call("org.mpris.MediaPlayer2", "Raise");
  call("org.mpris.MediaPlayer2", "Quit");
  EXPECT_EQ(raised_, 1);
  EXPECT_EQ(quit_, 1);
}

TEST(TrackObjectPath, EscapesAnyIdIntoPathCharacters) {
  EXPECT_EQ(track_object_path(""), "/org/mpris/MediaPlayer2/TrackList/NoTrack");
  EXPECT_EQ(track_object_path("abc123"), "/com/veltomusic/track/abc123");
  // The last character is two bytes in UTF-8, and each is escaped by itself: "_c3" and "_a9". The
  // slash becomes "_2f", the space "_20" and the underscore "_5f".
  std::string odd = track_object_path("a/b c_\xc3\xa9");
  EXPECT_EQ(odd, "/com/veltomusic/track/a_2fb_20c_5f_c3_a9");
  EXPECT_TRUE(g_variant_is_object_path(odd.c_str()));
}

}  // namespace
}  // namespace velto::media
