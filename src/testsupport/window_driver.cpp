/*
 * Waits here turn the default GLib main loop on the calling thread until a condition holds or time
 * runs out, so WebKit's callbacks run inside the wait and need no locks. Script and snapshot calls
 * start an asynchronous WebKit operation, then wait for its callback to fill a heap-allocated
 * outcome. Page loads are tracked by two counters: the signal handler advances one, and waiting or
 * starting a load brings the other level with it.
 */
#include "testsupport/window_driver.hpp"

#include <cairo.h>

namespace velto::testing {
namespace {

// The condition is tested before the first iteration, so one that already holds returns at once,
// and again at the end, so one met just as time expires still counts as success.
bool iterate_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  // Blocking iterations (as the real main loop runs), woken at least every 20 ms to check.
  bool expired = false;
  guint deadline = g_timeout_add(
      static_cast<guint>(timeout.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  // Without this tick a blocking iteration could sleep until the deadline even though the
  // condition had become true without waking the loop.
  guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && !expired)
    g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  // An expired deadline source has already removed itself. One still pending must go, because it
  // would write to this frame's flag after the return.
  if (!expired) g_source_remove(deadline);
  return done();
}

}  // namespace

std::string guest_module_path() {
  const auto& table = assets::embedded_asset_table();
  for (std::uint32_t i = 0; i < table.slot_count; ++i) {
    std::string_view key = table.slots[i].key_view();
    if (key.starts_with("/assets/dist-js-")) return std::string(key);
  }
  return "";
}

Result<std::unique_ptr<WindowDriver>> WindowDriver::start(config::HostConfig config,
                                                          Host::Probes probes) {
  std::unique_ptr<WindowDriver> driver(new WindowDriver());
  auto host = Host::start(std::move(config), std::move(probes));
  if (!host) return Error{host.error()};
  driver->host_ = std::move(*host);
  // The handler holds a raw pointer to the driver. Moving the unique_ptr keeps that address valid,
  // and the destructor disconnects it.
  g_signal_connect(driver->view(), "load-changed", G_CALLBACK(&WindowDriver::on_load_changed),
                   driver.get());
  return driver;
}

WindowDriver::~WindowDriver() {
  // The host is null when start failed, and view() would dereference it. Disconnecting comes
  // before the reset so that teardown cannot call back into this object.
  if (host_ && view() != nullptr) g_signal_handlers_disconnect_by_data(view(), this);
  host_.reset();
  // Let the web view's last messages drain before the next window starts.
  iterate_until([] { return false; }, std::chrono::milliseconds(200));
}

WebKitWebView* WindowDriver::view() const {
  return static_cast<shell::WebKitGtkShell&>(host_->shell()).web_view();
}

void WindowDriver::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<WindowDriver*>(self)->loads_finished_ += 1;
}

// Finished loads are not queued: with 3 finished and 1 seen, this returns at once and marks all 3
// seen, so the next call waits for a fourth.
bool WindowDriver::wait_loaded(std::chrono::milliseconds timeout) {
  bool ok = iterate_until([this] { return loads_finished_ > loads_seen_; }, timeout);
  loads_seen_ = loads_finished_;
  return ok;
}

void WindowDriver::load(const std::string& uri) {
  loads_seen_ = loads_finished_;
  webkit_web_view_load_uri(view(), uri.c_str());
}

Result<std::string> WindowDriver::eval(const std::string& body, std::chrono::milliseconds timeout) {
  struct Outcome {
    bool done = false;
    std::string json;
    std::string error;
  };
  // On the heap because the callback may run after a timeout has ended this call.
  auto* outcome = new Outcome();
  auto finished = [](GObject* object, GAsyncResult* result, gpointer data) {
    auto* out = static_cast<Outcome*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object),
                                                                            result, &error);
    if (value == nullptr) {
      out->error = error != nullptr ? error->message : "script failed";
      g_clear_error(&error);
    } else {
      // A body that returns nothing thus gives "null", the same text as an explicit null.
      if (jsc_value_is_undefined(value)) {
        out->json = "null";
      } else {
        char* text = jsc_value_to_json(value, 0);
        out->json = text != nullptr ? text : "null";
        g_free(text);
      }
      g_object_unref(value);
    }
    out->done = true;
  };
  webkit_web_view_call_async_javascript_function(view(), body.c_str(), -1, nullptr, nullptr,
                                                 nullptr, nullptr, finished, outcome);
  bool ok = iterate_until([outcome] { return outcome->done; }, timeout);
  if (!ok) return fail("script timed out");  // the outcome is left to the late callback
  Outcome copy = *outcome;
  delete outcome;
  if (!copy.error.empty()) return fail(copy.error);
  return copy.json;
}

bool WindowDriver::wait_for(const std::string& expression, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Boolean() reduces any truthy value to the exact text "true". A failed script counts as not
    // yet true and is retried. The deadline is checked only between polls, so a slow script can
    // overrun it by up to about 5 seconds.
    auto value = eval("return Boolean(" + expression + ");", std::chrono::seconds(5));
    if (value && *value == "true") return true;
    pump(std::chrono::milliseconds(50));
  }
  return false;
}

Result<bool> WindowDriver::snapshot(const std::filesystem::path& png) {
  struct Outcome {
    bool done = false;
    cairo_surface_t* surface = nullptr;
    std::string error;
  };
  auto* heap = new Outcome();  // left to a late callback if the snapshot times out
  Outcome& outcome = *heap;
  webkit_web_view_get_snapshot(
      view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        out->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(object), result, &error);
        if (out->surface == nullptr)
          out->error = error != nullptr ? error->message : "snapshot failed";
        g_clear_error(&error);
        out->done = true;
      },
      heap);
  if (!iterate_until([&] { return outcome.done; }, std::chrono::seconds(20)))
    return fail("snapshot timed out");
  // Ownership is taken only once the callback has run; before that, it still needs the object.
  std::unique_ptr<Outcome> owned(heap);
  if (outcome.surface == nullptr) return fail(outcome.error);
  std::error_code ec;
  // The error code is not checked: if the folder is unusable, the PNG write below reports it.
  std::filesystem::create_directories(png.parent_path(), ec);
  cairo_status_t status = cairo_surface_write_to_png(outcome.surface, png.c_str());
  // Released before the status check, so a failed write frees the surface too.
  cairo_surface_destroy(outcome.surface);
  if (status != CAIRO_STATUS_SUCCESS) return fail("cannot write " + png.string());
  return true;
}

void WindowDriver::pump(std::chrono::milliseconds duration) {
  iterate_until([] { return false; }, duration);
}

}  // namespace velto::testing
