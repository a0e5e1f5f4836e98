// The desktop's notification service (org.freedesktop.Notifications) over the session bus.
// A click on a notice is the service's "default" action: its ActionInvoked signal names the
// notice's id. One notice per tag: a newer one of the same tag replaces the one on screen.
#include <gio/gio.h>

#include <map>

#include "desktop/notifier.hpp"
#include "support/c_handle.hpp"

namespace velto::desktop {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// Connects to the bus on the first show(), not at construction. shown_ ties the service's ids to
// the page's notices: a Notify reply files the notice under its id, a later show() searches it by
// tag to replace one, and the two signals search it by id to report a click or forget the notice.
class BusNotifier final : public Notifier {
 public:
  BusNotifier(std::string app_name, std::string desktop_entry, Activate activate)
      : app_name_(std::move(app_name)),
        desktop_entry_(std::move(desktop_entry)),
        activate_(std::move(activate)) {}

  // Pending calls hold their own reference to the flag, so a reply that arrives later sees false
  // and leaves the destroyed object alone. The signal handlers get a bare this, so they are
  // unsubscribed before the connection reference is dropped.
  ~BusNotifier() override {
    *alive_ = false;
    if (bus_ != nullptr) {
      if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription_);
      if (closed_ != 0) g_dbus_connection_signal_unsubscribe(bus_, closed_);
      g_object_unref(bus_);
    }
  }

  void show(const Notice& notice) override {
    if (!connect()) return;
    // Zero asks the service for a new notice; a known id makes it replace that one.
    guint32 replaces = 0;
    for (const auto& [id, shown] : shown_) {
      if (shown.tag == notice.tag) replaces = id;
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // Actions go as pairs of key and label: "default" is the key on_action compares with, "Open"
    // is the label.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Open");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(desktop_entry_.c_str()));
    g_variant_builder_add(&hints, "{sv}", "category", g_variant_new_string("im.received"));
    // Both builders are consumed here and need no clearing, and the call below takes over the
    // floating args. The final -1 leaves the display time to the service.
    GVariant* args =
        g_variant_new("(susssasa{sv}i)", app_name_.c_str(), replaces, desktop_entry_.c_str(),
                      notice.title.c_str(), notice.body.c_str(), &actions, &hints, -1);
    // Owned by on_notified from here on, which GDBus runs once whether the call succeeds, fails or
    // passes its 5000 ms limit.
    auto* pending = new Pending{this, alive_, notice};
    g_dbus_connection_call(bus_, kService, kPath, kInterface, "Notify", args, G_VARIANT_TYPE("(u)"),
                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &BusNotifier::on_notified,
                           pending);
  }

 private:
  struct Pending {
    BusNotifier* self;
    std::shared_ptr<bool> alive;
    Notice notice;
  };

  bool connect() {
    if (bus_ != nullptr) return true;
    // One failed connection attempt is final for this object: the message is printed once and
    // later notices are dropped quietly.
    if (failed_) return false;
    GError* raw = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    if (bus_ == nullptr) {
      CHandle<GError, g_error_free> error(raw);
      g_printerr("Velto Music: notifications are off (no session bus: %s)\n",
                 error ? error->message : "unknown");
      failed_ = true;
      return false;
    }
    subscription_ = g_dbus_connection_signal_subscribe(bus_, kService, kInterface, "ActionInvoked",
                                                       kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                       &BusNotifier::on_action, this, nullptr);
    closed_ = g_dbus_connection_signal_subscribe(bus_, kService, kInterface, "NotificationClosed",
                                                 kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                 &BusNotifier::on_closed, this, nullptr);
    return true;
  }

  static void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes ownership first, so the early returns below free it too.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    GError* raw = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw);
    if (reply == nullptr) {
      CHandle<GError, g_error_free> error(raw);
      g_printerr("Velto Music: cannot show a notification: %s\n", error ? error->message : "");
      return;
    }
    guint32 id = 0;
    g_variant_get(reply, "(u)", &id);
    g_variant_unref(reply);
    // The notifier may have been destroyed while the call was under way, so this comes before self
    // is touched.
    if (!*pending->alive) return;
    auto& shown = pending->self->shown_;
    // If a tag was filed under id 4 and the service now answers 7, entry 4 goes and 7 is stored,
    // so the map keeps one entry per tag.
    std::erase_if(shown,
                  [&](const auto& entry) { return entry.second.tag == pending->notice.tag; });
    shown[id] = std::move(pending->notice);
  }

  static void on_action(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
    auto* self = static_cast<BusNotifier*>(data);
    guint32 id = 0;
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    auto it = self->shown_.find(id);
    // An id that is not in the map, such as that of another program's notice, is ignored, and so
    // are other action keys.
    if (it == self->shown_.end() || action == nullptr || std::string_view(action) != "default")
      return;
    // A copy, so the callback's argument stays valid if the entry is erased while it runs.
    Notice notice = it->second;
    self->activate_(notice);
  }

  static void on_closed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    static_cast<BusNotifier*>(data)->shown_.erase(id);
  }

  std::string app_name_;
  std::string desktop_entry_;
  Activate activate_;
  GDBusConnection* bus_ = nullptr;
  bool failed_ = false;
  guint subscription_ = 0;
  guint closed_ = 0;
  std::map<guint32, Notice> shown_;  // notices on screen by the service's id
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<Notifier> create_system_notifier(std::string app_name, std::string desktop_entry,
                                                 Notifier::Activate activate) {
  return std::make_unique<BusNotifier>(std::move(app_name), std::move(desktop_entry),
                                       std::move(activate));
}

}  // namespace velto::desktop
