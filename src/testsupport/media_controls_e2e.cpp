// End to end inside the host on a private session bus (scripts/host-e2e starts the stand-in
// service and dbus-run-session): a track plays in the window, a bus client finds the player as an
// MPRIS player, reads its title and status, pauses, resumes and skips it, and the page's player
// follows; the window's title follows what plays.
//   velto_media_controls_e2e API_ORIGIN STORAGE_ORIGIN STREAMING_ORIGIN ARTIFACT_DIR
#include <gio/gio.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "media/mpris.hpp"
#include "testsupport/e2e_checks.hpp"

namespace {

using velto::testing::bridged;
using velto::testing::check;
using velto::testing::WindowDriver;
using namespace std::chrono_literals;

constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// A client of its own on the session bus. Its calls are answered by the host in this same
// process, so they run asynchronously while the window's main loop turns.
class BusClient {
 public:
  // On failure bus_ stays null, which connected() reports; call() needs a live connection, so main
  // checks this first.
  BusClient() {
    // A connection of its own: the host in this same process has one too.
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (address == nullptr) return;
    // The message bus flag makes GDBus register with the bus and obtain a unique name, which the
    // bus requires before it routes other calls.
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
  }
  ~BusClient() {
    if (bus_ != nullptr) g_object_unref(bus_);
  }
  bool connected() const { return bus_ != nullptr; }

  // Returns the reply, which the caller must unref, or null on an error or a timeout. A floating
  // params value is taken over by the call, so callers pass g_variant_new() directly and do not
  // free it.
  GVariant* call(WindowDriver& w, const char* name, const char* iface, const char* method,
                 GVariant* params = nullptr, const char* path = kPath) {
    struct Out {
      GVariant* value = nullptr;
      bool done = false;
    } out;
    // The callback runs from the main loop that pump() turns. Blocking here instead would also
    // stop the host from answering, and the call would only time out.
    g_dbus_connection_call(
        bus_, name, path, iface, method, params, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          o->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          o->done = true;
        },
        &out);
    // 600 turns of 10 ms allow about 6 s, more than the call's own limit of 5000 ms. The margin
    // matters because the callback writes into out, which lives on this stack frame: a timeout has
    // to be delivered before the function returns.
    for (int i = 0; i < 600 && !out.done; ++i)
      w.pump(10ms);
    return out.value;
  }

  // A property of the player, as text ("" when missing).
  std::string property(WindowDriver& w, const char* iface, const char* name) {
    GVariant* reply = call(w, velto::media::kMprisBusName, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", iface, name));
    if (reply == nullptr) return "";
    GVariant* value = nullptr;
    // Get wraps the property in a variant. Unpacking it yields a reference of its own, so both
    // value and reply are released below.
    g_variant_get(reply, "(v)", &value);
    std::string out;
    // Plain properties such as PlaybackStatus are strings. Metadata is a dictionary, of which only
    // the title is read; another type, or a dictionary without a title, gives "".
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
      out = g_variant_get_string(value, nullptr);
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_VARDICT)) {
      const char* title = nullptr;
      // The "&s" format borrows the text from value, so it is copied into out before value is
      // released.
      if (g_variant_lookup(value, "xesam:title", "&s", &title)) out = title;
    }
    g_variant_unref(value);
    g_variant_unref(reply);
    return out;
  }

  // The bus lists unique names such as ":1.5" and other services too; the prefix keeps only the
  // MPRIS players. A failed call gives an empty list.
  std::vector<std::string> mpris_names(WindowDriver& w) {
    std::vector<std::string> out;
    GVariant* reply = call(w, "org.freedesktop.DBus", "org.freedesktop.DBus", "ListNames", nullptr,
                           "/org/freedesktop/DBus");
    if (reply == nullptr) return out;
    GVariantIter* names = nullptr;
    g_variant_get(reply, "(as)", &names);
    const char* name = nullptr;
    while (g_variant_iter_loop(names, "&s", &name)) {
      if (std::string_view(name).starts_with("org.mpris.MediaPlayer2.")) out.emplace_back(name);
    }
    g_variant_iter_free(names);
    g_variant_unref(reply);
    return out;
  }

  // A reply shows only that the method was accepted, not that playback changed, so main waits on
  // the page's state after each call.
  void player_call(WindowDriver& w, const char* method) {
    GVariant* reply = call(w, velto::media::kMprisBusName, kPlayer, method);
    check(reply != nullptr, std::string("the bus accepts ") + method);
    if (reply != nullptr) g_variant_unref(reply);
  }

 private:
  GDBusConnection* bus_ = nullptr;
};

// Polls until the player's property reads `want`.
bool wait_property(BusClient& bus, WindowDriver& w, const char* iface, const char* name,
                   const std::string& want, std::string* last) {
  // Up to 100 reads with 100 ms between them, so about 10 s plus the time of the calls. The last
  // value read stays in *last for the failure message.
  for (int i = 0; i < 100; ++i) {
    *last = bus.property(w, iface, name);
    if (*last == want) return true;
    w.pump(100ms);
  }
  return false;
}

std::string window_title(WindowDriver& w) {
  // The cast is unchecked and holds only while the host runs on the WebKitGTK shell.
  auto& shell = static_cast<velto::shell::WebKitGtkShell&>(w.host().shell());
  const char* title = gtk_window_get_title(GTK_WINDOW(shell.window()));
  return title != nullptr ? title : "";
}

// The same polling as wait_property(), but on the GTK window itself, with no bus involved. The
// match is exact, so a title that merely contains the wanted text does not count.
bool wait_title(WindowDriver& w, const std::string& want, std::string* last) {
  for (int i = 0; i < 100; ++i) {
    *last = window_title(w);
    if (*last == want) return true;
    w.pump(100ms);
  }
  return false;
}

// eval() results arrive as JSON text, so a title comes with quotes and escapes: "\"Home\"" becomes
// "Home". Parsing is set not to throw; text that is not a JSON string is returned unchanged.
std::string unquote(const std::string& json_text) {
  auto value = nlohmann::json::parse(json_text, nullptr, false);
  return value.is_string() ? value.get<std::string>() : json_text;
}

}  // namespace

// Exits with 2 when the setup fails, 1 when a check fails or a needed step is missing, and 0
// otherwise. A failed check alone does not end the run, so steps that later ones cannot do without
// return explicitly.
int main(int argc, char** argv) {
  auto setup = velto::testing::e2e_setup(argc, argv, "velto-media-e2e");
  if (!setup) return 2;
  const auto& config = setup->config;

  BusClient bus;
  check(bus.connected(), "a bus client connects to the session bus");
  if (!bus.connected()) return 1;

  velto::Host::Probes probes;
  probes.extra_scripts.push_back("window.__VELTO_E2E__ = true;");
  auto driver = WindowDriver::start(config, probes);
  if (!driver) {
    std::fprintf(stderr, "%s\n", driver.error().c_str());
    return 1;
  }
  auto& w = **driver;
  check(window_title(w) == "Velto Music", "the window starts as Velto Music", window_title(w));

  std::string last;
  check(w.wait_loaded(), "the entry document loads");
  auto names = bus.mpris_names(w);
  // Compares the whole list, so a second MPRIS player on this bus fails the check as surely as a
  // missing one.
  check(names == std::vector<std::string>{velto::media::kMprisBusName},
        "the bus shows one player, the host's",
        names.empty() ? "none" : names.front() + (names.size() > 1 ? " and more" : ""));
  check(bus.property(w, "org.mpris.MediaPlayer2", "Identity") == "Velto Music",
        "its identity is Velto Music");
  check(bus.property(w, "org.mpris.MediaPlayer2", "DesktopEntry") == "com.veltomusic.desktop",
        "its desktop entry is the installed one, com.veltomusic.desktop");

  // Sign in through the bridge, then start again signed in, with the test hooks.
  auto logged = bridged(w, "POST", "/login/email/web",
                        "{ email: 'demo@velto.test', password: 'listen-underground' }");
  check(logged && logged->find("\"success\":true") != std::string::npos,
        "the demo account signs in", logged ? logged->substr(0, 200) : logged.error());
  w.load(config.asset_origin + "/home");
  // A finished load is not enough: the player object and the home title appear only once the
  // page's own scripts have run.
  bool started =
      w.wait_loaded() &&
      w.wait_for("Boolean(window.__veltoPlayer) && document.title === 'Home · Velto Music'", 30s);
  auto where = w.eval("return location.pathname + ' ' + document.title;");
  check(started, "the app starts signed in, at home", where ? *where : where.error());
  auto document_title = w.eval("return document.title;");
  // Kept for later, because the window must return to this title when playback pauses.
  std::string home = document_title ? unquote(*document_title) : "";
  check(wait_title(w, home, &last), "the window shows the document's title", last);

  auto found = bridged(w, "GET", "/music/velto/search?q=a&limit=20");
  // The search reply is pasted into the script as a literal. Tracks without a preview or an artist
  // are dropped, and so are repeated names: A, A, B gives A and B. The names must differ because
  // the bus check after Next tells the two tracks apart by title alone.
  auto picked = found ? w.eval("const body = " + *found + R"JS(;
      const items = body.result.tracks.map((t) => window.__veltoPlayer.itemFromVeltoTrack(t))
        .filter((i) => i && i.previewUrl && i.artistName)
        .filter((i, n, all) => all.findIndex((j) => j.name === i.name) === n).slice(0, 2);
      window.__veltoPlayer.playQueue(items, { source: 'Host test' });
      return items.map((i) => ({ id: i.id, name: i.name, artist: i.artistName }));
    )JS")
                      : found;
  // A failed search or script becomes a null value here, which the array check below turns into a
  // failure with its message.
  auto items = picked ? nlohmann::json::parse(*picked, nullptr, false) : nlohmann::json();
  check(items.is_array() && items.size() == 2, "two tracks are queued",
        picked ? *picked : picked.error());
  if (!items.is_array() || items.size() != 2) return 1;
  const std::string first = items[0]["name"], first_artist = items[0]["artist"];
  const std::string second = items[1]["name"];

  // The clock must pass 0.3 s as well, so a player that only claims to be playing does not pass.
  bool plays = w.wait_for(
      "window.__veltoPlayer.state().isPlaying && window.__veltoPlayer.clock().currentTime > 0.3",
      30s);
  auto clock = w.eval("return [window.__veltoPlayer.state(), window.__veltoPlayer.clock()];");
  check(plays, "the first track plays in the window", clock ? clock->substr(0, 300) : "");
  check(wait_property(bus, w, kPlayer, "PlaybackStatus", "Playing", &last),
        "the bus shows it playing", last);
  check(wait_property(bus, w, kPlayer, "Metadata", first, &last), "the bus shows its title", last);
  check(wait_title(w, first + " \u2014 " + first_artist, &last),
        "the window's title is the playing item", last);
  w.snapshot(setup->artifacts / "media-controls-playing.png");

  // PlayPause is a toggle, so the pause has to be confirmed on the page before the second call;
  // sent too early, that call could act on the wrong state.
  bus.player_call(w, "PlayPause");
  check(w.wait_for("!window.__veltoPlayer.state().isPlaying", 10s),
        "PlayPause from the bus pauses the page's player");
  check(wait_property(bus, w, kPlayer, "PlaybackStatus", "Paused", &last),
        "the bus shows it paused", last);
  check(wait_title(w, home, &last), "paused, the window shows the document's title again", last);

  bus.player_call(w, "PlayPause");
  check(w.wait_for("window.__veltoPlayer.state().isPlaying", 10s), "PlayPause again resumes it");

  bus.player_call(w, "Next");
  // dump() writes the id as a JSON literal, so a string id keeps its quotes and the strict
  // comparison in the page sees the right type.
  check(w.wait_for("window.__veltoPlayer.state().currentTrack.id === " + items[1]["id"].dump() +
                       " && window.__veltoPlayer.state().isPlaying",
                   15s),
        "Next from the bus plays the second track");
  check(wait_property(bus, w, kPlayer, "Metadata", second, &last), "the bus shows the second title",
        last);

  bus.player_call(w, "Stop");
  // Stop must clear the current track, not just pause it; that is what separates "Stopped" from
  // "Paused" in the bus check that follows.
  check(w.wait_for("window.__veltoPlayer.state().currentTrack === null", 10s),
        "Stop from the bus stops the player");
  check(wait_property(bus, w, kPlayer, "PlaybackStatus", "Stopped", &last),
        "the bus shows it stopped", last);

  std::filesystem::remove_all(setup->root);
  std::printf("%d failure(s)\n", velto::testing::failure_count());
  // The exit status carries the result to the calling script, whatever the number of failures.
  return velto::testing::failure_count() == 0 ? 0 : 1;
}
