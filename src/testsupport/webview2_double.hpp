// A WebView2 test double: a DLL that stands in for WebView2Loader.dll beside a test program, so
// that the real WebView2 shell runs under Wine, where no Edge runtime exists. It never renders.
// It records what the shell asks of it (settings, scripts, filters, navigations, bounds) and
// lets a test act as the page would: ask for resources, navigate, open windows, post messages.
//
// Everything runs on the thread that created the environment (the window's thread), as with the
// real runtime: asynchronous completions are posted to that thread's message loop, which the
// test turns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef VELTO_WEBVIEW2_DOUBLE
#define VELTO_DOUBLE_API __declspec(dllexport)
#else
#define VELTO_DOUBLE_API __declspec(dllimport)
#endif

namespace velto::testing::webview2 {

using Headers = std::vector<std::pair<std::string, std::string>>;

// First value of a header (case-insensitive name), or nullopt.
VELTO_DOUBLE_API std::optional<std::string> find_header(const Headers& headers,
                                                        std::string_view name);

// The runtime the double pretends is installed.
enum class Runtime {
  kCurrent,       // a current Evergreen runtime
  kMissing,       // none installed: no version, environment creation fails at once
  kTooOld,        // installed, but older than the interfaces the shell needs
  kFailsToStart,  // a version is reported, but the environment's creation completes with an error
};

// The resource context of a request (COREWEBVIEW2_WEB_RESOURCE_CONTEXT values).
enum class Context { kDocument = 1, kScript = 3, kFetch = 8 };

struct ResourceRequest {
  std::string uri;
  std::string method = "GET";
  Headers headers;
  std::optional<std::string> body;
  Context context = Context::kFetch;
};

struct ResourceAnswer {
  bool intercepted = false;  // a filter matched: the shell's handler saw the request
  bool answered = false;     // the shell put a response; otherwise it would go to the network
  int status = 0;
  std::string reason;
  Headers headers;
  std::string body;
};

struct NavigationRecord {
  std::string uri;
  bool by_host = false;  // the shell's own Navigate call
  bool user_initiated = false;
  bool cancelled = false;
  bool committed = false;  // its document was answered and it became the view's source
  // The document-start scripts whose registration had completed when it started.
  std::vector<std::string> scripts;
  ResourceAnswer document;
};

struct Bounds {
  long left = 0, top = 0, right = 0, bottom = 0;
};

struct Record {
  std::string user_data_folder;
  std::string browser_folder;
  void* parent_window = nullptr;                       // the HWND the controller was made for
  std::vector<std::pair<std::string, bool>> settings;  // every setting's current value
  std::vector<std::pair<std::string, int>> filters;    // resource filters with their context
  std::vector<std::string> scripts;                    // registered, in order
  std::vector<NavigationRecord> navigations;
  std::vector<Bounds> bounds;  // every put_Bounds
  int focus_moves = 0;
  bool controller_closed = false;
  std::string source;                         // the current document's URL
  std::string document_title;                 // what get_DocumentTitle answers
  std::vector<std::string> executed_scripts;  // every ExecuteScript, in order
  // Methods the shell called that the double does not implement (each names its interface and
  // slot): the shell reached for something this double cannot vouch for.
  std::vector<std::string> unexpected;

  std::optional<bool> setting(std::string_view name) const {
    for (const auto& [n, v] : settings)
      if (n == name) return v;
    return std::nullopt;
  }
};

// Starts over with a given runtime (no view may be alive).
VELTO_DOUBLE_API void reset(Runtime runtime = Runtime::kCurrent);
VELTO_DOUBLE_API const Record& record();
// The double's COM objects still alive (environment, controller, view, requests, arguments...).
VELTO_DOUBLE_API int live_objects();
// True once the controller exists (the shell's environment and controller requests completed).
VELTO_DOUBLE_API bool view_ready();

// The page asks for a resource: the WebResourceRequested filters decide whether the shell sees
// it. The answer may come later (the shell holds a deferral); poll with answer_of.
VELTO_DOUBLE_API int begin_request(ResourceRequest request);
VELTO_DOUBLE_API const ResourceAnswer* answer_of(int request_id);

// A navigation of the top-level document (a link, a script); answers whether it was cancelled.
// When it goes ahead, its document is requested like any resource.
VELTO_DOUBLE_API bool page_navigates(const std::string& uri, bool user_initiated);
// A frame of the document navigates; answers whether it was cancelled.
VELTO_DOUBLE_API bool frame_navigates(const std::string& uri, bool user_initiated);

struct NewWindowOutcome {
  bool handled = false;          // the shell took the request over: no window of the runtime's
  bool window_supplied = false;  // the shell supplied a view of its own for the new window
};
VELTO_DOUBLE_API NewWindowOutcome page_opens_window(const std::string& uri, bool user_initiated);

// chrome.webview.postMessage from the page: answers whether any handler of the shell got it.
VELTO_DOUBLE_API bool page_posts_message(const std::string& json);

}  // namespace velto::testing::webview2
