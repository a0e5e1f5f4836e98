// The page-call layer: what every window backend shares between its web view and the host.
//
// A backend adapts its web view's types to the records here and nothing more: a request to the
// asset origin becomes a PageRequest and its answer an OriginResponse; a navigation becomes a
// Navigation and gets a verdict. The layer routes calls of the command channel (the reserved
// path of the asset origin) to the channel, reads their bodies off the main loop, encodes the
// answers, answers every other path from the asset handler with the documents' security policy,
// and writes the document-start script.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channel/command_channel.hpp"
#include "config/host_config.hpp"

namespace velto::shell {

// A plain response record for a request to the asset origin.
struct OriginResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Delivers the answer to a request. Called once, on the main loop, at once or later.
using Respond = std::function<void(OriginResponse)>;

// Answers a request path (no query or fragment) of the asset origin through respond.
using OriginHandler = std::function<void(std::string_view path, Respond respond)>;

// A request body as the web view hands it over, read without blocking the main loop.
class BodyReader {
 public:
  virtual ~BodyReader() = default;
  // Reads up to size bytes into `into` (which stays valid until done runs). done runs on the
  // main loop with the number of bytes read, 0 at the end of the body, or -1 on failure.
  virtual void read(char* into, std::size_t size, std::function<void(std::ptrdiff_t)> done) = 0;
};

// A request of the web view to the asset origin.
struct PageRequest {
  std::string uri;
  std::string method = "GET";
  std::string document_url;  // the main document of the view that made the request
  std::optional<std::string> origin_header;
  std::optional<std::string> document_token;
  std::unique_ptr<BodyReader> body;  // null when the request has none
};

// A navigation the web view asks about.
struct Navigation {
  std::string uri;
  bool new_window = false;    // it would open a second window
  bool subframe = false;      // a frame's navigation (when the backend can tell)
  bool user_gesture = false;  // started by the user's click or key press
};

enum class NavigationVerdict { kLoad, kOpenExternal, kDrop };

// The answer record of a channel answer: JSON, raw bytes, a frame, or an error with its status.
OriginResponse encode_answer(channel::Answer answer);

// The policy of the asset origin's documents: the app's own scripts and styles, connections to
// the app and the service's origins, pictures and media from the service, no plugins, no frames.
std::string content_security_policy(const config::Origins& origins);

// Runs in every top-level document before its first script: the hosted flag and the channel.
std::string document_start_script(const config::Origins& origins);

// Hands an event of the host to the page: a "velto-host" event on the window with the event as
// its detail ({"type": "open", "path": ...} asks the app's router to open a page).
std::string page_event_script(const nlohmann::json& event);

class PageCalls {
 public:
  PageCalls(std::string origin, OriginHandler assets, std::string security_policy);
  ~PageCalls();
  PageCalls(const PageCalls&) = delete;
  PageCalls& operator=(const PageCalls&) = delete;

  void attach_channel(const channel::CommandChannel* channel) { channel_ = channel; }

  // The web view replaced its document: whatever the old documents had open is released.
  void document_replaced() const {
    if (channel_ != nullptr) channel_->reset_documents();
  }

  // Answers a request of the web view to the asset origin (or any URL its scheme names).
  void handle(PageRequest request, Respond respond) const;

  // What happens to a navigation: documents of the asset origin load; a top-level web link
  // that the user's click started goes to the system browser; everything else is dropped.
  NavigationVerdict decide(const Navigation& navigation) const;

  bool on_origin(std::string_view uri) const { return channel::on_origin(origin_, uri); }
  const std::string& origin() const { return origin_; }

 private:
  void answer_call(PageRequest request, std::string_view op, Respond respond) const;

  std::string origin_;
  OriginHandler assets_;
  std::string security_policy_;
  const channel::CommandChannel* channel_ = nullptr;
  // Body reads that finish after the layer is gone are dropped.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace velto::shell
