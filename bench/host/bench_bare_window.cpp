// A bare WebKitGTK window for comparison: the same UI files read from disk by a minimal custom
// scheme (with the same fallback to index.html), no asset store, no bridge, no document-start
// script of the host. Prints the monotonic time of the first contentful paint and, with
// --memory, the resident memory once idle (as velto_bench_window does).
//   velto_bench_bare_window DIST_FOLDER [--memory]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "paint_probe.hpp"

namespace {

// Folder of the UI files. `main` sets it before the scheme is registered, and `serve` reads it
// from here because its callback data is null.
std::filesystem::path dist;

// Goes by the extension alone and minds its case: "app.js" is text/javascript, "app.JS" falls
// through to application/octet-stream.
const char* type_of(const std::filesystem::path& p) {
  auto ext = p.extension().string();
  if (ext == ".html") return "text/html";
  if (ext == ".js") return "text/javascript";
  if (ext == ".css") return "text/css";
  if (ext == ".png") return "image/png";
  if (ext == ".jpeg" || ext == ".jpg") return "image/jpeg";
  if (ext == ".svg") return "image/svg+xml";
  return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  // Leading slashes must go, since joining an absolute path to `dist` would replace it:
  // "/assets/app.js" becomes "assets/app.js". For "/" nothing is left, which yields the folder
  // itself and so index.html below.
  std::filesystem::path file = dist / path.substr(path.find_first_not_of('/') == std::string::npos
                                                      ? path.size()
                                                      : path.find_first_not_of('/'));
  // Replacing `file` itself also makes the content type follow: a route without a file is sent as
  // text/html.
  if (!std::filesystem::is_regular_file(file)) file = dist / "index.html";
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  // WebKit may read the stream after this function has returned, so the body lives on the heap.
  // The GBytes owns it and deletes it with its last reference.
  auto* body = new std::string(s.str());
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, type_of(file));
  // Not released below, because the response takes ownership of the headers when they are set.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", type_of(file));
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops only this function's references; the response keeps the stream, and the stream keeps the
  // bytes, for as long as they are needed.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  dist = argv[1];
  gtk_init(nullptr, nullptr);
  // The process id gives each run its own data and cache folders, so no run starts with a cache
  // filled by another one.
  auto root =
      std::filesystem::temp_directory_path() / ("velto-bench-bare-" + std::to_string(::getpid()));
  std::string data = (root / "data").string(), cache = (root / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure makes the page a secure context, and CORS-enabled lets CORS requests reach the custom
  // scheme.
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script =
      webkit_user_script_new(bench::kPaintProbe, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // Attached before the load starts, so that the paint report finds a listener.
  bench::PaintWatch watch;
  watch.attach(content);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, "bare://localhost/");
  gtk_widget_show_all(window);
  // Runs the main loop while waiting, as the scheme requests and the paint report arrive through
  // it. No paint within 30 seconds means exit code 1.
  if (!bench::iterate_until([&] { return watch.painted; }, std::chrono::seconds(30))) return 1;
  std::printf("paint_ns=%lld how=%s\n", watch.at_ns, watch.how.c_str());
  if (argc > 2 && std::string(argv[2]) == "--memory") {
    bench::iterate_for(std::chrono::seconds(5));
    std::printf("host_rss_kib=%ld web_processes_rss_kib=%ld\n", bench::rss_kib(::getpid()),
                bench::children_rss_kib(::getpid()));
  }
  std::fflush(stdout);
  gtk_widget_destroy(window);
  std::filesystem::remove_all(root);
  return 0;
}
