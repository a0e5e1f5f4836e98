/*
 * Publishes the player as a D-Bus object and turns calls on it into actions for the page. Calls
 * and property reads enter through on_method and on_get, which forward to State; State reads
 * MediaControls and answers, or hands it an action. The other way round, a listener runs show,
 * which signals the properties that differ from those last announced. start registers the objects
 * and the listener before it takes the bus name, and the destructor undoes this. State keeps a
 * plain pointer to the MediaControls, which must therefore outlive the player.
 */
#include "media/mpris.hpp"

#include <gio/gio.h>

#include <cstdio>
#include <map>
#include <string_view>

#include "support/c_handle.hpp"

namespace velto::media {
namespace {

// MPRIS fixes this path, the two interface names and the "no track" path, so clients find the
// player only under these exact strings.
constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
constexpr const char* kTrackPrefix = "/com/veltomusic/track/";

// GDBus checks calls against this description before on_method runs, so State::call can unpack
// arguments without testing their types. A property added here also needs a value in
// root_property, player_properties or State::property, or reading it fails. Position does not
// announce changes because it moves constantly: clients read it when needed and listen for Seeked.
constexpr const char* kIntrospection = R"XML(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" type="x" name="Offset"/></method>
    <method name="SetPosition">
      <arg direction="in" type="o" name="TrackId"/>
      <arg direction="in" type="x" name="Position"/>
    </method>
    <method name="OpenUri"><arg direction="in" type="s" name="Uri"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="read"/>
    <property name="Position" type="x" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
    </property>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
    </property>
  </interface>
</node>)XML";

using VariantRef = CHandle<GVariant, g_variant_unref>;

// A new GVariant carries a floating reference that the first container to take it would claim.
// Sinking it makes the reference ours, so the handle has one to release and the value can still be
// put into a builder.
VariantRef keep(GVariant* value) {
  return VariantRef(g_variant_ref_sink(value));
}

// Returns a floating value, which the caller has to sink. The track id is always present; an
// artist, album, cover or length that is not known is left out instead of being sent empty.
GVariant* metadata(const NowPlaying& now) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
  std::string path = track_object_path(now.track ? now.track->id : "");
  g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(path.c_str()));
  if (now.track) {
    const Track& t = *now.track;
    g_variant_builder_add(&b, "{sv}", "xesam:title", g_variant_new_string(t.title.c_str()));
    if (!t.artist.empty()) {
      // The metadata format wants a list of artists, so the single name travels as an array of
      // one.
      const char* artists[] = {t.artist.c_str(), nullptr};
      g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
    }
    if (!t.album.empty()) {
      g_variant_builder_add(&b, "{sv}", "xesam:album", g_variant_new_string(t.album.c_str()));
    }
    if (!t.art_url.empty()) {
      g_variant_builder_add(&b, "{sv}", "mpris:artUrl", g_variant_new_string(t.art_url.c_str()));
    }
    if (t.length_us > 0) {
      g_variant_builder_add(&b, "{sv}", "mpris:length", g_variant_new_int64(t.length_us));
    }
  }
  return g_variant_builder_end(&b);
}

// The Player interface's properties that announce their changes.
std::map<std::string, VariantRef> player_properties(const NowPlaying& now) {
  // Position and CanControl are missing here on purpose: their annotations say they announce no
  // changes, so State::property answers them itself.
  bool loaded = now.track.has_value();
  std::map<std::string, VariantRef> out;
  // The temporary string supplies the terminating zero and lives until g_variant_new_string has
  // copied the text.
  out.emplace("PlaybackStatus",
              keep(g_variant_new_string(std::string(status_name(now.status)).c_str())));
  out.emplace("Metadata", keep(metadata(now)));
  out.emplace("Rate", keep(g_variant_new_double(1.0)));
  // Equal bounds tell clients that the speed cannot be changed.
  out.emplace("MinimumRate", keep(g_variant_new_double(1.0)));
  out.emplace("MaximumRate", keep(g_variant_new_double(1.0)));
  out.emplace("Volume", keep(g_variant_new_double(1.0)));
  out.emplace("CanGoNext", keep(g_variant_new_boolean(now.can_next)));
  out.emplace("CanGoPrevious", keep(g_variant_new_boolean(now.can_previous)));
  out.emplace("CanPlay", keep(g_variant_new_boolean(loaded)));
  out.emplace("CanPause", keep(g_variant_new_boolean(loaded)));
  // Seeking needs a length, since the target is checked against the track's end; State::call asks
  // the same before it carries out a Seek.
  out.emplace("CanSeek", keep(g_variant_new_boolean(loaded && now.track->length_us > 0)));
  return out;
}

GVariant* root_property(std::string_view name, const SystemControlsOptions& o) {
  if (name == "CanQuit" || name == "CanRaise") return g_variant_new_boolean(TRUE);
  if (name == "HasTrackList") return g_variant_new_boolean(FALSE);
  if (name == "Identity") return g_variant_new_string(o.identity.c_str());
  if (name == "DesktopEntry") return g_variant_new_string(o.desktop_entry.c_str());
  if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") {
    // Empty lists go with OpenUri being refused.
    return g_variant_new_strv(nullptr, 0);
  }
  return nullptr;
}

}  // namespace

// Keeps ASCII letters and digits and turns each other byte into an underscore and two hex digits,
// so "a/b" ends as "a_2fb". The underscore itself becomes "_5f", which keeps two different ids
// from sharing a path. SetPosition relies on that when it compares paths instead of ids.
std::string track_object_path(std::string_view id) {
  if (id.empty()) return kNoTrack;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string path = kTrackPrefix;
  for (char ch : id) {
    // Where char is signed, a byte such as 0xc3 would be negative and index outside kHex; as
    // unsigned it splits into 12 and 3 and gives "_c3".
    auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      path += ch;
    } else {
      path += '_';
      path += kHex[c >> 4];
      path += kHex[c & 0xf];
    }
  }
  return path;
}

// GDBus and the listener hold raw pointers to this object, so it must keep its address until both
// are unregistered.
struct MprisPlayer::State {
  MediaControls* controls = nullptr;
  SystemControlsOptions options;
  CHandle<GDBusConnection, g_object_unref> bus;
  CHandle<GDBusNodeInfo, g_dbus_node_info_unref> node;
  guint root_id = 0;
  guint player_id = 0;
  guint name_id = 0;
  std::map<std::string, VariantRef> shown;  // the player properties last announced
  int listener = -1;

  void call(std::string_view iface, std::string_view method, GVariant* params,
            GDBusMethodInvocation* invocation);
  GVariant* property(std::string_view iface, std::string_view name);
  void show(const NowPlaying& now, bool seeked);
};

// Returning a value or an error hands the invocation back to GDBus, so each path through here must
// answer exactly once and leave it alone afterwards.
void MprisPlayer::State::call(std::string_view iface, std::string_view method, GVariant* params,
                              GDBusMethodInvocation* invocation) {
  const NowPlaying& now = controls->now_playing();
  if (iface == kRootInterface) {
    // Either callback may be unset, and calling an empty std::function throws.
    if (method == "Raise" && options.raise) options.raise();
    if (method == "Quit" && options.quit) options.quit();
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  bool loaded = now.track.has_value();
  if (method == "OpenUri") {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.NotSupported", "Velto Music opens no addresses");
    return;
  }
  // As MPRIS has it: a control the player cannot carry out now is a quiet no-op, not an error.
  if (method == "Next" && now.can_next) {
    controls->act({ActionKind::kNext});
  } else if (method == "Previous" && now.can_previous) {
    controls->act({ActionKind::kPrevious});
  } else if (method == "Pause" && now.status == Status::kPlaying) {
    // Pause and Play act only when they would change the state, so a repeated Pause cannot turn
    // into a toggle.
    controls->act({ActionKind::kPause});
  } else if (method == "Play" && loaded && now.status != Status::kPlaying) {
    controls->act({ActionKind::kPlay});
  } else if (method == "PlayPause" && loaded) {
    controls->act({ActionKind::kPlayPause});
  } else if (method == "Stop" && loaded) {
    controls->act({ActionKind::kStop});
  } else if (method == "Seek" && loaded && now.track->length_us > 0) {
    // The offset is relative and may be negative. At 100 s of a 180 s track, -30 s becomes a seek
    // to 70 s, while +90 s passes the end and becomes "next".
    gint64 offset = 0;
    g_variant_get(params, "(x)", &offset);
    auto target = seek_target(controls->position_us(), offset, now.track->length_us);
    controls->act(target ? Action{ActionKind::kSeekTo, *target} : Action{ActionKind::kNext});
  } else if (method == "SetPosition" && loaded) {
    const char* track = nullptr;
    gint64 position = 0;
    // The & borrows the path from params, so it is not freed here and is valid only during this
    // call.
    g_variant_get(params, "(&ox)", &track, &position);
    // Only for the current track and inside it; anything else is ignored.
    if (track_object_path(now.track->id) == track && position >= 0 &&
        position <= now.track->length_us) {
      // The position is absolute, and the exact end is still allowed. With a length of 0 only
      // position 0 gets this far.
      controls->act({ActionKind::kSeekTo, position});
    }
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* MprisPlayer::State::property(std::string_view iface, std::string_view name) {
  if (iface == kRootInterface) return root_property(name, options);
  if (name == "Position") return g_variant_new_int64(controls->position_us());
  if (name == "CanControl") return g_variant_new_boolean(TRUE);
  // Builds the full set for a single read, so that reads and change signals take their values from
  // the same place.
  auto properties = player_properties(controls->now_playing());
  auto it = properties.find(std::string(name));
  // The map drops its references on return, so the caller needs one of its own. GDBus releases it
  // after the reply, just as it takes over the floating values returned above.
  return it == properties.end() ? nullptr : g_variant_ref(it->second.get());
}

void MprisPlayer::State::show(const NowPlaying& now, bool seeked) {
  auto properties = player_properties(now);
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE_VARDICT);
  bool any = false;
  for (auto& [name, value] : properties) {
    auto before = shown.find(name);
    // Values are compared by content. If a playing track is only paused, PlaybackStatus goes out
    // and the unchanged Metadata stays behind.
    if (before != shown.end() && g_variant_equal(before->second.get(), value.get())) continue;
    g_variant_builder_add(&changed, "{sv}", name.c_str(), value.get());
    any = true;
  }
  // Replaced only after the loop, which needs the old values; without this step the next call
  // would announce the same changes again.
  shown = std::move(properties);
  if (any) {
    // The signal takes over the open builder and ends it, which is why the other branch has to
    // clear it. The null stands for an empty list of invalidated names.
    g_dbus_connection_emit_signal(
        bus.get(), nullptr, kObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        g_variant_new("(sa{sv}as)", kPlayerInterface, &changed, nullptr), nullptr);
  } else {
    g_variant_builder_clear(&changed);
  }
  // Comes after the properties, so a client knows the track before it gets a position in it.
  // MediaControls updates its clock before it calls listeners, so the position read here is
  // already the new one.
  if (seeked) {
    g_dbus_connection_emit_signal(bus.get(), nullptr, kObjectPath, kPlayerInterface, "Seeked",
                                  g_variant_new("(x)", gint64{controls->position_us()}), nullptr);
  }
}

namespace {

void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar* iface,
               const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
               gpointer data) {
  // The data pointer is the State that start passed at registration.
  static_cast<MprisPlayer::State*>(data)->call(iface, method, params, invocation);
}

GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar* iface,
                 const gchar* name, GError** error, gpointer data) {
  GVariant* value = static_cast<MprisPlayer::State*>(data)->property(iface, name);
  // GDBus expects the error to be set whenever a getter returns null.
  if (value == nullptr) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  }
  return value;
}

// The empty setter slot matches the description, where the properties are all read-only.
const GDBusInterfaceVTable kVTable = {on_method, on_get, nullptr, {}};

}  // namespace

MprisPlayer::MprisPlayer(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<MprisPlayer> MprisPlayer::start(MediaControls& controls,
                                                SystemControlsOptions options) {
  // Shared by both calls below. The second runs only when the first succeeded, so raw is still
  // null then, as GLib requires of an error argument.
  GError* raw = nullptr;
  // A connection of its own, opened now: what the process's environment says later about the
  // session bus does not matter to it.
  CHandle<gchar, g_free> address(
      g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  GDBusConnection* bus = nullptr;
  if (address) {
    // The first flag selects the client's side of the authentication; the second makes GDBus greet
    // the bus daemon, which gives the connection its unique name.
    bus = g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
  }
  if (bus == nullptr) {
    CHandle<GError, g_error_free> error(raw);
    std::fprintf(stderr, "Velto Music: no media controls on the session bus: %s\n",
                 error ? error->message : "no bus");
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->controls = &controls;
  state->options = std::move(options);
  state->bus.reset(bus);
  // With exit-on-close set, losing the bus would end the whole process; the player should go on
  // without the desktop's controls.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  state->node.reset(g_dbus_node_info_new_for_xml(kIntrospection, nullptr));
  // Moving the unique_ptr at the end leaves the State where it is, so this pointer stays good for
  // the callbacks.
  State* s = state.get();
  state->root_id = g_dbus_connection_register_object(
      bus, kObjectPath, g_dbus_node_info_lookup_interface(s->node.get(), kRootInterface), &kVTable,
      s, nullptr, nullptr);
  state->player_id = g_dbus_connection_register_object(
      bus, kObjectPath, g_dbus_node_info_lookup_interface(s->node.get(), kPlayerInterface),
      &kVTable, s, nullptr, nullptr);
  // Set before the listener is added, so the first signal holds only what changed since the object
  // was published.
  state->shown = player_properties(controls.now_playing());
  state->listener =
      controls.add_listener([s](const NowPlaying& now, bool seeked) { s->show(now, seeked); });
  // The name last: clients that see it find the object complete.
  state->name_id = g_bus_own_name_on_connection(
      bus, kMprisBusName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr, nullptr, nullptr, nullptr);
  // The constructor is private, which rules out std::make_unique.
  return std::unique_ptr<MprisPlayer>(new MprisPlayer(std::move(state)));
}

// The listener goes first, so no change reaches a State that is being taken apart. The name goes
// before the objects, the reverse of start, so clients do not find a name with nothing behind it.
// The flush writes out queued messages before the connection is released.
MprisPlayer::~MprisPlayer() {
  state_->controls->remove_listener(state_->listener);
  g_bus_unown_name(state_->name_id);
  g_dbus_connection_unregister_object(state_->bus.get(), state_->player_id);
  g_dbus_connection_unregister_object(state_->bus.get(), state_->root_id);
  g_dbus_connection_flush_sync(state_->bus.get(), nullptr, nullptr);
}

}  // namespace velto::media

namespace velto::media {

// Says that this host has such controls, not that publishing worked: publish_system_controls still
// returns null without a session bus.
bool host_publishes_system_controls() {
  return true;
}

std::unique_ptr<SystemControls> publish_system_controls(MediaControls& controls,
                                                        SystemControlsOptions options) {
  return MprisPlayer::start(controls, std::move(options));
}

}  // namespace velto::media
