/*
 * Shows the app in one GTK window with one WebKitGTK web view, driven by a GLib main loop.
 * Requests for the registered scheme become PageRequests, go through PageCalls and return as
 * WebKit responses; navigations are put to its decide(). The origin and the start scripts must be
 * registered before create_window, which begins loading the first page, and run comes after that.
 * Signal handlers receive the shell as their data pointer. When the window is destroyed, window_
 * and view_ become null, and the methods that use them check for that.
 */
#include "shell/webkitgtk_shell.hpp"

#include <utility>

#include "net/http_text.hpp"

namespace velto::shell {
namespace {

using RequestRef = std::shared_ptr<WebKitURISchemeRequest>;

// Takes a reference of its own, so the request outlives WebKit's callback until a late answer has
// been sent. The shared_ptr makes it copyable, which a lambda stored in a std::function has to be.
RequestRef keep(WebKitURISchemeRequest* request) {
  return RequestRef(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)),
                    [](WebKitURISchemeRequest* r) { g_object_unref(r); });
}

void finish(WebKitURISchemeRequest* request, OriginResponse response) {
  // The body moves to the heap and the GBytes takes it over: its free function deletes the string
  // when the last user of the bytes lets go. The data is not copied and stays valid after this
  // function returns, while WebKit still reads the stream.
  auto* body = new std::string(std::move(response.body));
  CHandle<GBytes, g_bytes_unref> bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body));
  GObjectHandle<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectHandle<WebKitURISchemeResponse> reply(webkit_uri_scheme_response_new(
      stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  // Kept in a local so that the pointer passed below stays valid for the call; a status without a
  // known phrase passes null.
  std::string reason(net::reason_phrase(response.status));
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status),
                                        reason.empty() ? nullptr : reason.c_str());
  webkit_uri_scheme_response_set_content_type(reply.get(), response.content_type.c_str());
  // Response.headers in the page only shows what is set here, Content-Type included.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
  for (const auto& [name, value] : response.headers) {
    // Appended rather than replaced, so a header name that is listed twice is sent twice.
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

// The request body as WebKit hands it over, read asynchronously (WebKit's body stream reads on
// a worker thread; the results come back on the main loop).
class StreamReader final : public BodyReader {
 public:
  // WebKit gives the caller its own reference to the body stream, and the handle takes that one
  // over.
  explicit StreamReader(GInputStream* stream) : stream_(stream) {}

  void read(char* into, std::size_t size, std::function<void(std::ptrdiff_t)> done) override {
    // GIO's callback carries a single pointer, so the function goes to the heap and on_read takes
    // it back. It also holds the state of the call, and with it the target buffer, until the read
    // is over.
    auto* heap = new std::function<void(std::ptrdiff_t)>(std::move(done));
    g_input_stream_read_async(stream_.get(), into, size, G_PRIORITY_DEFAULT, nullptr,
                              &StreamReader::on_read, heap);
  }

 private:
  // Static, and it uses no member: running done may destroy this reader. The unique_ptr frees the
  // function once it has run.
  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::function<void(std::ptrdiff_t)>> done(
        static_cast<std::function<void(std::ptrdiff_t)>*>(data));
    // GIO's result already fits BodyReader's rule: a positive count, 0 at the end, -1 on failure.
    // The error's details are not asked for.
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    (*done)(n);
  }

  GObjectHandle<GInputStream> stream_;
};

// Keeps a missing header (nullopt) apart from one that is present but empty.
std::optional<std::string> header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr) return std::nullopt;
  const char* value = soup_message_headers_get_one(headers, name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

PageRequest page_request(WebKitURISchemeRequest* request) {
  PageRequest out;
  out.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method != nullptr ? method : "GET";
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  // The document's address is taken from the view, not from anything the request states. Without a
  // view or an address it becomes an empty string.
  const char* document = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  out.document_url = document != nullptr ? document : "";
  out.origin_header = header(request, "Origin");
  // The header's name is copied into a std::string for its terminating zero, which a string view
  // does not promise; the temporary lives until the call is over.
  out.document_token = header(request, std::string(channel::kDocumentHeader).c_str());
  // Other methods get a null body, so a call sent with one of them has no frame to read.
  if (out.method == "POST") {
    if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
      out.body = std::make_unique<StreamReader>(body);
    }
  }
  return out;
}

void open_with_desktop(const std::string& url) {
  GError* raw = nullptr;
  // A failure is only printed: the navigation that led here has already been decided.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) {
    CHandle<GError, g_error_free> error(raw);
    g_printerr("Velto Music: cannot open %s: %s\n", url.c_str(), error ? error->message : "");
  }
}

}  // namespace

Result<std::unique_ptr<WebKitGtkShell>> WebKitGtkShell::create(const ShellOptions& options) {
  // Unlike gtk_init, which ends the process when there is no display, this returns false and lets
  // the caller report the error.
  if (!gtk_init_check(nullptr, nullptr)) {
    return fail("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  static bool named = false;  // GLib wants the names set once per process
  if (!named) {
    // WM_CLASS (X11) and the app id (Wayland) name the desktop entry's id, as its
    // StartupWMClass does: docks group the window under the menu entry.
    g_set_prgname(options.identifier.c_str());
    gdk_set_program_class(options.identifier.c_str());
    g_set_application_name(options.product_name.c_str());
    named = true;
  }
  return std::unique_ptr<WebKitGtkShell>(new WebKitGtkShell(options));
}

WebKitGtkShell::WebKitGtkShell(ShellOptions options) : options_(std::move(options)) {
  // From here on open_external is never empty, so navigate() calls it without a check.
  if (!options_.open_external) options_.open_external = open_with_desktop;
  std::string data = (options_.data_dir / "webview").string();
  std::string cache = (options_.cache_dir / "webview").string();
  // Explicit folders: without them local storage does not survive a restart.
  GObjectHandle<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  // The context and the content manager exist before any view, so the scheme and the start scripts
  // can be registered ahead of create_window.
  context_.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
  content_.reset(webkit_user_content_manager_new());
  loop_.reset(g_main_loop_new(nullptr, FALSE));
}

WebKitGtkShell::~WebKitGtkShell() {
  // A null window_ means that none was created or that on_destroy has already run; then there is
  // nothing left to save or release.
  if (window_ != nullptr) {
    save_geometry();
    // Disconnected before the destroy call below, which would otherwise run on_destroy and the
    // other handlers on a shell that is being torn down.
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_);  // a top-level window is released by destroying it
  }
}

Dispatcher WebKitGtkShell::dispatcher() {
  // Captures nothing, so a copy of the dispatcher does not depend on the shell's lifetime. GLib
  // lets any thread add a source to the default context. The default priority, instead of the idle
  // one, runs tasks ahead of GTK's redraws.
  return [](Task task) {
    // The source owns the task: its destroy notification deletes it after the run, or without a
    // run if the source is removed earlier.
    auto* heap = new Task(std::move(task));
    // Always queued, never run inline, even when called on the main thread.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<Task*>(data))();
          // The task runs once; continuing the source would repeat it in every turn of the loop.
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<Task*>(data); });
  };
}

void WebKitGtkShell::serve_origin(std::string scheme, std::shared_ptr<const PageCalls> calls) {
  // Both members are set before the scheme is registered, because on_scheme_request reads calls_
  // through the pointer registered here. That pointer is not owned, so the shell must outlive the
  // requests it serves.
  scheme_ = std::move(scheme);
  calls_ = std::move(calls);
  webkit_web_context_register_uri_scheme(context_.get(), scheme_.c_str(),
                                         &WebKitGtkShell::on_scheme_request, this, nullptr);
  // Secure and CORS-enabled, but not local: local breaks the CORS check of module scripts.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme_.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme_.c_str());
}

void WebKitGtkShell::add_document_start_script(std::string source) {
  // The two null lists mean that no address is filtered. The content manager keeps its own
  // reference to the script, so the handle may drop this one.
  CHandle<WebKitUserScript, webkit_user_script_unref> script(
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content_.get(), script.get());
}

Result<bool> WebKitGtkShell::create_window(const WindowSpec& spec) {
  // The members and handlers track a single window and view; a second window would overwrite them.
  if (window_ != nullptr) return fail("the window already exists");
  GObjectHandle<WebKitSettings> settings(webkit_settings_new());
  // Script may not read the clipboard (paste); writing it (the share buttons) needs no setting.
  g_object_set(settings.get(), "enable-developer-extras", options_.debug_tools ? TRUE : FALSE,
               "javascript-can-access-clipboard", FALSE, "enable-back-forward-navigation-gestures",
               FALSE, nullptr);
  // A music player starts sound when the system's media controls ask, not only after a click.
  GObjectHandle<WebKitWebsitePolicies> policies(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  if (options_.host_media_controls) {
    // The web view's process would publish the page's media session on the session bus as a
    // second player beside the host's: it starts without the bus (the variable comes back once
    // its first document commits, which the process needs to be running for).
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    // An empty string records that the variable was not set, so that on_load_changed removes it
    // again. The copy is needed because the next line may invalidate the pointer. A filled
    // optional also marks the restore as still due.
    held_bus_address_ = address != nullptr ? address : "";
    g_setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", TRUE);
  }
  // The context, the content manager and the policies can be given to a web view only at
  // construction. The new view has a floating reference that the window takes over in
  // gtk_container_add, so view_ is a borrowed pointer, as window_ is.
  view_ = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager", content_.get(),
      "settings", settings.get(), "website-policies", policies.get(), nullptr));

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, spec.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
  gtk_window_set_role(GTK_WINDOW(window_), spec.label.c_str());
  // Runs before the window is shown, because a default size has no effect on a window that is
  // already up, and before on_configure is connected.
  restore_geometry(spec);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  // Connected before the load below, so that the very first navigation goes through
  // on_decide_policy too.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebKitGtkShell::on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&WebKitGtkShell::on_create), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(&WebKitGtkShell::on_context_menu), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebKitGtkShell::on_load_changed), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(&WebKitGtkShell::on_title), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&WebKitGtkShell::on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(&WebKitGtkShell::on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&WebKitGtkShell::on_window_state),
                   this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&WebKitGtkShell::on_delete), this);

  webkit_web_view_load_uri(view_, spec.url.c_str());
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return true;
}

Result<bool> WebKitGtkShell::run() {
  // The loop ends through on_destroy, so without a window nothing here would end it.
  if (window_ == nullptr) return fail("no window to run");
  g_main_loop_run(loop_.get());
  return true;
}

void WebKitGtkShell::quit() {
  // The window can be destroyed before run() has started the loop; run() then finds no window and
  // fails.
  if (g_main_loop_is_running(loop_.get())) g_main_loop_quit(loop_.get());
}

void WebKitGtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebKitGtkShell*>(data);
  PageRequest page = page_request(request);
  // serve_origin stores calls_ before it registers the scheme, so this covers a null pointer
  // handed to it.
  if (!self->calls_) {
    finish(request, {503, "text/plain; charset=utf-8", "not served", {}});
    return;
  }
  // The answer may come later from the main loop; the request stays alive until then.
  self->calls_->handle(std::move(page), [held = keep(request)](OriginResponse response) {
    finish(held.get(), std::move(response));
  });
}

// Asks for the verdict and carries out the external opening itself; the result only says whether
// the web view may load the target. Both on_decide_policy and on_create go through here.
bool WebKitGtkShell::navigate(WebKitNavigationAction* action, bool new_window) {
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // WebKitGTK does not say which frame navigates: script-made frames are told apart by the
  // missing user gesture, and the documents' policy forbids frames.
  Navigation navigation{target != nullptr ? target : "", new_window, false,
                        webkit_navigation_action_is_user_gesture(action) == TRUE};
  // Before an origin is served there is nobody to ask, and the navigation is dropped.
  NavigationVerdict verdict = calls_ ? calls_->decide(navigation) : NavigationVerdict::kDrop;
  if (verdict == NavigationVerdict::kOpenExternal) options_.open_external(navigation.uri);
  return verdict == NavigationVerdict::kLoad;
}

gboolean WebKitGtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<WebKitGtkShell*>(data);
  // FALSE leaves other decisions, such as those about a response, to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (self->navigate(action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
    webkit_policy_decision_use(decision);
  } else {
    // Also the path of a link that was opened in the system browser: the web view itself must stay
    // where it is.
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWidget* WebKitGtkShell::on_create(WebKitWebView*, WebKitNavigationAction* action,
                                     gpointer data) {
  // Never a second window.
  static_cast<WebKitGtkShell*>(data)->navigate(action, true);
  // Null tells WebKit that no view was created. The call above still matters, as it may send a
  // clicked web link to the system browser.
  return nullptr;
}

gboolean WebKitGtkShell::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                         WebKitHitTestResult*, gpointer data) {
  // TRUE suppresses the web view's menu, so it appears only with the debug tools on.
  return static_cast<WebKitGtkShell*>(data)->options_.debug_tools ? FALSE : TRUE;
}

void WebKitGtkShell::set_icon() {
  // Every finished load calls this; after the first run icon_bytes is empty and later calls end
  // here.
  if (options_.icon_bytes.empty() || window_ == nullptr) return;
  GObjectHandle<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  if (gdk_pixbuf_loader_write(loader.get(),
                              reinterpret_cast<const guchar*>(options_.icon_bytes.data()),
                              options_.icon_bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    // The picture belongs to the loader. The window takes its own reference, so the loader may go
    // at the end of the function.
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) {
      gtk_window_set_icon(GTK_WINDOW(window_), icon);
    }
  } else {
    // GdkPixbuf warns when a loader is released without having been closed, so the failure path
    // closes it as well; closing it twice does no harm.
    gdk_pixbuf_loader_close(loader.get(), nullptr);
  }
  options_.icon_bytes.clear();
}

void WebKitGtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebKitGtkShell*>(data);
  // The icon's picture decoder takes tens of milliseconds to load: not before the first page.
  if (event == WEBKIT_LOAD_FINISHED) self->set_icon();
  // A new document replaces the old one: whatever the old one had open is released.
  if (event == WEBKIT_LOAD_COMMITTED && self->calls_) self->calls_->document_replaced();
  if (event == WEBKIT_LOAD_COMMITTED && self->held_bus_address_) {
    // The exchange empties the optional, so only the first committed document restores the
    // variable and later ones leave it alone.
    auto address = *std::exchange(self->held_bus_address_, std::nullopt);
    if (address.empty()) {
      g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
      g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
    }
  }
}

void WebKitGtkShell::on_title(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<WebKitGtkShell*>(data);
  // The view pointer is null once the window is gone, and the callback is optional.
  if (self->view_ == nullptr || !self->options_.document_title_changed) return;
  const char* title = webkit_web_view_get_title(self->view_);
  // WebKit reports null when the document has no title; the callback gets an empty string then.
  self->options_.document_title_changed(title != nullptr ? title : "");
}

void WebKitGtkShell::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebKitGtkShell*>(data);
  // GTK is releasing both widgets. Clearing the pointers makes the destructor and the later calls
  // skip them, and quitting the loop lets run() return. The geometry can no longer be saved here;
  // on_delete has done that while the window still existed.
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->quit();
}

Result<std::unique_ptr<Shell>> create_platform_shell(const ShellOptions& options) {
  auto shell = WebKitGtkShell::create(options);
  if (!shell) return Error{shell.error()};
  return std::unique_ptr<Shell>(std::move(*shell));
}

void WebKitGtkShell::bring_forward() {
  if (window_ != nullptr) gtk_window_present(GTK_WINDOW(window_));
}

void WebKitGtkShell::set_title(const std::string& title) {
  if (window_ != nullptr) gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
}

void WebKitGtkShell::close() {
  // Goes through the delete event instead of destroying the window outright, so on_delete saves
  // the geometry first.
  if (window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
}

void WebKitGtkShell::run_page_script(const std::string& script) {
  if (view_ == nullptr) return;
  // A length of -1 means the text ends at its zero byte. The null world is the page's own, so
  // events sent by the script reach the page's listeners. No callback is given, so results and
  // script errors are not reported.
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void WebKitGtkShell::restore_geometry(const WindowSpec& spec) {
  GdkGeometry hints{};
  hints.min_width = desktop::kMinWindowWidth;
  hints.min_height = desktop::kMinWindowHeight;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
  geometry_file_ = spec.geometry_file;
  // Without a file, or when nothing could be loaded from it, the size comes from the spec.
  auto saved = geometry_file_.empty() ? std::nullopt : desktop::load_geometry(geometry_file_);
  if (!saved) {
    // A configured size below the minimum is raised to it, so a width of 0 becomes
    // kMinWindowWidth. No position is set here, which leaves the placing to the window manager.
    geometry_.bounds.width = std::max(spec.width, desktop::kMinWindowWidth);
    geometry_.bounds.height = std::max(spec.height, desktop::kMinWindowHeight);
    gtk_window_set_default_size(GTK_WINDOW(window_), geometry_.bounds.width,
                                geometry_.bounds.height);
    return;
  }
  std::vector<desktop::Rect> areas;
  GdkDisplay* display = gdk_display_get_default();
  // A null display skips the loop and place_window gets an empty list.
  for (int i = 0; display != nullptr && i < gdk_display_get_n_monitors(display); ++i) {
    GdkRectangle area{};
    // The work area leaves out panels and docks. It is read afresh because the monitors may have
    // changed since the geometry was saved.
    gdk_monitor_get_workarea(gdk_display_get_monitor(display, i), &area);
    areas.push_back({area.x, area.y, area.width, area.height});
  }
  geometry_ = desktop::place_window(*saved, areas);
  const desktop::Rect& b = geometry_.bounds;
  // The normal frame is set before maximising, so the window has a size and place to return to
  // when the user restores it.
  gtk_window_set_default_size(GTK_WINDOW(window_), b.width, b.height);
  // Wayland does not let an application place its own windows, so this takes effect on X11 only.
  gtk_window_move(GTK_WINDOW(window_), b.x, b.y);
  if (geometry_.maximized) gtk_window_maximize(GTK_WINDOW(window_));
}

// save_geometry calls this directly with a null event, so the handler must not use that parameter.
gboolean WebKitGtkShell::on_configure(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* self = static_cast<WebKitGtkShell*>(data);
  // The normal frame is what comes back; a maximised one is only remembered as the flag.
  if (!self->geometry_.maximized) {
    desktop::Rect& b = self->geometry_.bounds;
    // These are the values that restore_geometry passes back to gtk_window_move and
    // gtk_window_set_default_size in the next run.
    gtk_window_get_position(GTK_WINDOW(widget), &b.x, &b.y);
    gtk_window_get_size(GTK_WINDOW(widget), &b.width, &b.height);
  }
  return FALSE;
}

gboolean WebKitGtkShell::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  // new_window_state is the whole new state, not just what changed, so the flag is also cleared
  // when the window is restored.
  static_cast<WebKitGtkShell*>(data)->geometry_.maximized =
      (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  return FALSE;
}

gboolean WebKitGtkShell::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  // Saved now because the window still exists; by the time on_destroy has run, save_geometry would
  // return at once.
  static_cast<WebKitGtkShell*>(data)->save_geometry();
  return FALSE;  // the window closes
}

void WebKitGtkShell::save_geometry() {
  if (geometry_file_.empty() || window_ == nullptr) return;
  // Reads the frame once more in case it changed after the last configure event. While the window
  // is maximised, the bounds keep the last normal frame.
  if (!geometry_.maximized) on_configure(window_, nullptr, this);
  // A failed save is only printed and does not stop the window from closing.
  auto saved = desktop::save_geometry(geometry_file_, geometry_);
  if (!saved)
    g_printerr("Velto Music: cannot keep the window's place: %s\n", saved.error().c_str());
}

}  // namespace velto::shell
