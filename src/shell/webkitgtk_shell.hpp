// WebKitGTK (webkit2gtk-4.1, GTK 3) backend of the window shell.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "shell/shell.hpp"

namespace velto::shell {

class WebKitGtkShell final : public Shell {
 public:
  static Result<std::unique_ptr<WebKitGtkShell>> create(const ShellOptions& options);
  ~WebKitGtkShell() override;

  Dispatcher dispatcher() override;
  void serve_origin(std::string scheme, std::string origin, OriginHandler handler) override;
  void add_document_start_script(std::string source) override;
  void attach_channel(const channel::CommandChannel& channel) override;
  Result<bool> create_window(const WindowSpec& spec) override;
  Result<bool> run() override;
  void bring_forward() override;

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

  bool on_asset_origin(std::string_view uri) const;
  void answer_origin(WebKitURISchemeRequest* request);
  void answer_call(WebKitURISchemeRequest* request, std::string_view op);
  void leave_origin(const std::string& uri);
  void set_icon();

  ShellOptions options_;
  std::string scheme_;
  std::string origin_;
  OriginHandler handler_;
  const channel::CommandChannel* channel_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GMainLoop* loop_ = nullptr;
};

}  // namespace velto::shell
