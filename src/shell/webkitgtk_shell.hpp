// WebKitGTK (webkit2gtk-4.1, GTK 3) backend of the window shell: adapts the web view's scheme
// requests, responses and navigation decisions to the page-call layer.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "desktop/window_geometry.hpp"
#include "shell/shell.hpp"
#include "support/c_handle.hpp"

namespace velto::shell {

template <typename T>
using GObjectHandle = CHandle<T, g_object_unref>;

class WebKitGtkShell final : public Shell {
 public:
  static Result<std::unique_ptr<WebKitGtkShell>> create(const ShellOptions& options);
  ~WebKitGtkShell() override;

  Dispatcher dispatcher() override;
  void serve_origin(std::string scheme, std::shared_ptr<const PageCalls> calls) override;
  void add_document_start_script(std::string source) override;
  Result<bool> create_window(const WindowSpec& spec) override;
  Result<bool> run() override;
  void bring_forward() override;
  void set_title(const std::string& title) override;
  void close() override;
  void run_page_script(const std::string& script) override;

  // For the host's own tests and benchmarks.
  WebKitWebView* web_view() const { return view_; }
  GtkWidget* window() const { return window_; }
  void quit();

 private:
  explicit WebKitGtkShell(ShellOptions options);

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static void on_title(GObject*, GParamSpec*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);

  bool navigate(WebKitNavigationAction* action, bool new_window);
  void set_icon();
  void restore_geometry(const WindowSpec& spec);
  void save_geometry();

  ShellOptions options_;
  std::string scheme_;
  std::shared_ptr<const PageCalls> calls_;
  GObjectHandle<WebKitWebContext> context_;
  GObjectHandle<WebKitUserContentManager> content_;
  CHandle<GMainLoop, g_main_loop_unref> loop_;
  // Owned by GTK once shown; cleared by the destroy signal.
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // The session bus address set aside while the web view's processes start (host_media_controls).
  std::optional<std::string> held_bus_address_;
  std::filesystem::path geometry_file_;
  desktop::WindowGeometry geometry_;  // the last normal frame and the maximised state
};

}  // namespace velto::shell
