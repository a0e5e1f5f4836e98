#include "shell/webkitgtk_shell.hpp"

#include <cstring>

namespace velto::shell {
namespace {

constexpr std::size_t kMaxCallBody = channel::kMaxFrameSize;

void finish_response(WebKitURISchemeRequest* request, OriginResponse response) {
  auto* body = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(reply, response.content_type.c_str());
  // Response.headers in the page only shows what is set here, Content-Type included.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", response.content_type.c_str());
  for (const auto& [name, value] : response.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply, headers);
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

OriginResponse answer_to_response(channel::Answer answer) {
  OriginResponse out;
  out.headers.emplace_back("Cache-Control", "no-store");
  if (answer.is_bytes()) {
    out.content_type = "application/octet-stream";
    out.body = std::move(answer.bytes_value());
  } else if (answer.is_frame()) {
    out.content_type = std::string(channel::kFrameContentType);
    out.body =
        channel::encode_frame(answer.frame_json(), answer.frame_bytes(), answer.frame_field());
  } else if (answer.is_json()) {
    out.content_type = "application/json";
    out.body = answer.json_value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else {
    out.status = answer.error_value().status;
    out.content_type = "application/json";
    out.body = nlohmann::json{{"error", answer.error_value().text}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return out;
}

std::string read_body(WebKitURISchemeRequest* request, bool& too_large) {
  std::string body;
  too_large = false;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  char buffer[64 * 1024];
  for (;;) {
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    if (body.size() + static_cast<std::size_t>(n) > kMaxCallBody) {
      too_large = true;
      break;
    }
    body.append(buffer, static_cast<std::size_t>(n));
  }
  g_object_unref(stream);
  return body;
}

std::optional<std::string> header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr) return std::nullopt;
  const char* value = soup_message_headers_get_one(headers, name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

bool is_http_url(std::string_view uri) {
  return g_ascii_strncasecmp(uri.data(), "http://", 7) == 0 ||
         g_ascii_strncasecmp(uri.data(), "https://", 8) == 0;
}

void open_with_desktop(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    g_printerr("Velto Music: cannot open %s: %s\n", url.c_str(), error ? error->message : "");
    g_clear_error(&error);
  }
}

}  // namespace

Result<std::unique_ptr<WebKitGtkShell>> WebKitGtkShell::create(const ShellOptions& options) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return fail("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  static bool named = false;  // GLib wants the names set once per process
  if (!named) {
    g_set_prgname(options.identifier.c_str());
    g_set_application_name(options.product_name.c_str());
    named = true;
  }
  return std::unique_ptr<WebKitGtkShell>(new WebKitGtkShell(options));
}

WebKitGtkShell::WebKitGtkShell(ShellOptions options) : options_(std::move(options)) {
  if (!options_.open_external) options_.open_external = open_with_desktop;
  std::string data = (options_.data_dir / "webview").string();
  std::string cache = (options_.cache_dir / "webview").string();
  // Explicit folders: without them local storage does not survive a restart.
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  content_ = webkit_user_content_manager_new();
  loop_ = g_main_loop_new(nullptr, FALSE);
}

WebKitGtkShell::~WebKitGtkShell() {
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(window_);
  }
  if (content_ != nullptr) g_object_unref(content_);
  if (context_ != nullptr) g_object_unref(context_);
  if (loop_ != nullptr) g_main_loop_unref(loop_);
}

Dispatcher WebKitGtkShell::dispatcher() {
  return [](Task task) {
    auto* heap = new Task(std::move(task));
    // Always queued, never run inline, even when called on the main thread.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<Task*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<Task*>(data); });
  };
}

void WebKitGtkShell::serve_origin(std::string scheme, std::string origin, OriginHandler handler) {
  scheme_ = std::move(scheme);
  origin_ = std::move(origin);
  handler_ = std::move(handler);
  webkit_web_context_register_uri_scheme(context_, scheme_.c_str(),
                                         &WebKitGtkShell::on_scheme_request, this, nullptr);
  // Secure and CORS-enabled, but not local: local breaks the CORS check of module scripts.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme_.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme_.c_str());
}

void WebKitGtkShell::add_document_start_script(std::string source) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
}

void WebKitGtkShell::attach_channel(const channel::CommandChannel& channel) {
  channel_ = &channel;
}

Result<bool> WebKitGtkShell::create_window(const WindowSpec& spec) {
  if (window_ != nullptr) return fail("the window already exists");
  WebKitSettings* settings = webkit_settings_new();
  g_object_set(settings, "enable-developer-extras", options_.debug_tools ? TRUE : FALSE,
               "javascript-can-access-clipboard", TRUE, "enable-back-forward-navigation-gestures",
               FALSE, nullptr);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_,
                                       "user-content-manager", content_, "settings", settings,
                                       nullptr));
  g_object_unref(settings);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window_, spec.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), spec.width, spec.height);
  gtk_window_set_role(GTK_WINDOW(window_), spec.label.c_str());
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  g_signal_connect(view_, "decide-policy", G_CALLBACK(&WebKitGtkShell::on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(&WebKitGtkShell::on_create), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(&WebKitGtkShell::on_context_menu), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&WebKitGtkShell::on_load_changed), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&WebKitGtkShell::on_destroy), this);

  webkit_web_view_load_uri(view_, spec.url.c_str());
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return true;
}

Result<bool> WebKitGtkShell::run() {
  if (window_ == nullptr) return fail("no window to run");
  g_main_loop_run(loop_);
  return true;
}

void WebKitGtkShell::quit() {
  if (g_main_loop_is_running(loop_)) g_main_loop_quit(loop_);
}

bool WebKitGtkShell::on_asset_origin(std::string_view uri) const {
  if (origin_.empty() || !uri.starts_with(origin_)) return false;
  std::string_view rest = uri.substr(origin_.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

void WebKitGtkShell::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<WebKitGtkShell*>(data);
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  if (!self->on_asset_origin(uri)) {
    finish_response(request, {404, "text/plain; charset=utf-8", "not found", {}});
    return;
  }
  std::string_view path = uri.substr(self->origin_.size());
  path = path.substr(0, path.find_first_of("?#"));
  if (path.starts_with(channel::kIpcPathPrefix)) {
    self->answer_call(request, path.substr(channel::kIpcPathPrefix.size()));
  } else {
    finish_response(request, self->handler_(path));
  }
}

void WebKitGtkShell::answer_call(WebKitURISchemeRequest* request, std::string_view op) {
  if (channel_ == nullptr) {
    finish_response(request, answer_to_response(channel::Answer::error("no command channel", 503)));
    return;
  }
  channel::IncomingCall call;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  call.method = method != nullptr ? method : "GET";
  call.op = std::string(op);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* document = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  call.document_url = document != nullptr ? document : "";
  call.origin_header = header(request, "Origin");
  call.document_token = header(request, std::string(channel::kDocumentHeader).c_str());
  bool too_large = false;
  if (call.method == "POST") call.body = read_body(request, too_large);
  if (too_large) {
    finish_response(request, answer_to_response(channel::Answer::error("call too large", 413)));
    return;
  }
  // The reply may come later from the main loop; the request stays alive until then.
  g_object_ref(request);
  channel_->dispatch(std::move(call), [request](channel::Answer answer) {
    finish_response(request, answer_to_response(std::move(answer)));
    g_object_unref(request);
  });
}

void WebKitGtkShell::leave_origin(const std::string& uri) {
  if (is_http_url(uri)) options_.open_external(uri);
}

gboolean WebKitGtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<WebKitGtkShell*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = target != nullptr ? target : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (self->on_asset_origin(uri) || uri == "about:blank" || uri == "about:srcdoc")) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Never leave the asset origin and never open a second window: web links go to the browser.
  webkit_policy_decision_ignore(decision);
  self->leave_origin(uri);
  return TRUE;
}

GtkWidget* WebKitGtkShell::on_create(WebKitWebView*, WebKitNavigationAction* action,
                                     gpointer data) {
  auto* self = static_cast<WebKitGtkShell*>(data);
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (target != nullptr) self->leave_origin(target);
  return nullptr;
}

gboolean WebKitGtkShell::on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                         WebKitHitTestResult*, gpointer data) {
  return static_cast<WebKitGtkShell*>(data)->options_.debug_tools ? FALSE : TRUE;
}

void WebKitGtkShell::set_icon() {
  if (options_.icon_bytes.empty() || window_ == nullptr) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(options_.icon_bytes.data()),
                              options_.icon_bytes.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) {
      gtk_window_set_icon(GTK_WINDOW(window_), icon);
    }
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  options_.icon_bytes.clear();
}

void WebKitGtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebKitGtkShell*>(data);
  // The icon's picture decoder takes tens of milliseconds to load: not before the first page.
  if (event == WEBKIT_LOAD_FINISHED) self->set_icon();
  // A new document replaces the old one: whatever the old one had open is released.
  if (event == WEBKIT_LOAD_COMMITTED && self->channel_ != nullptr)
    self->channel_->reset_documents();
}

void WebKitGtkShell::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<WebKitGtkShell*>(data);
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

}  // namespace velto::shell
