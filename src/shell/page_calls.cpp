/*
 * Turns a web view's requests for the asset origin into either a command channel call or an asset
 * lookup. A call's body is read by a chain of callbacks: a 4-byte length, the JSON arguments, an
 * optional binary argument, then a one-byte probe for the end; only after that does the channel
 * run the operation. One shared CallRead carries the state along, and each step either passes it
 * on or answers with an error. The rest builds the security policy, the scripts that run in the
 * page and the verdict on navigations.
 */
#include "shell/page_calls.hpp"

#include <algorithm>

#include "net/http_text.hpp"

namespace velto::shell {

// The page-side script, built from TypeScript at build time (see CMakeLists.txt). It expects a
// constant `hostConfig` in scope.
extern const std::string_view kPageScript;

namespace {

using channel::Answer;

constexpr std::size_t kReadPiece = 256 * 1024;  // one body read: a short step of the main loop

// The replace handler puts U+FFFD in place of invalid UTF-8, where the library's default would
// throw in the middle of answering a call.
std::string dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

OriginResponse error_response(std::string text, int status) {
  return encode_answer(Answer::error(std::move(text), status));
}

bool is_http_url(std::string_view uri) {
  return net::istarts_with(uri, "http://") || net::istarts_with(uri, "https://");
}

// Reads one call's frame from the request body: the length, the JSON arguments, then the binary
// argument straight into the buffer that the call (and later the request) keeps.
struct CallRead {
  std::string op;
  std::string document;
  // The callback of a pending read owns this state, which keeps the reader and the buffers it
  // writes to alive until the read reports.
  std::unique_ptr<BodyReader> body;
  Respond respond;
  // Not owned; it is used only in run_call, after alive has been checked.
  const channel::CommandChannel* channel = nullptr;
  // Watches PageCalls::life_. Once that is gone, the next read callback returns before it touches
  // the channel.
  std::weak_ptr<int> alive;
  std::string head;  // the 4-byte length, then the JSON text
  channel::CallArguments arguments;
  std::string bytes;
  char probe = 0;  // the read after the last expected byte must find the end
};

using Step = std::function<void(std::shared_ptr<CallRead>, std::ptrdiff_t got)>;

// Reads exactly size bytes into `into`, in pieces; then runs next with the count read (less
// than size when the body ended early, -1 on failure).
void read_exactly(std::shared_ptr<CallRead> state, char* into, std::size_t size,
                  std::size_t done_so_far, Step next) {
  // This also ends a read of size 0 without asking the reader, so empty JSON text goes straight to
  // the decoder.
  if (done_so_far == size) return next(std::move(state), static_cast<std::ptrdiff_t>(size));
  // Fetched before the capture below moves state away. The raw pointer stays good because the
  // CallRead itself does not move, only the shared_ptr to it; read_end and read_bytes rely on the
  // same thing.
  BodyReader* reader = state->body.get();
  std::size_t piece = std::min(kReadPiece, size - done_so_far);
  reader->read(into + done_so_far, piece,
               [state = std::move(state), into, size, done_so_far,
                next = std::move(next)](std::ptrdiff_t n) mutable {
                 if (state->alive.expired()) return;
                 if (n < 0) return next(std::move(state), -1);
                 // The body ended early. The count so far goes to next, which compares it with the
                 // size it asked for.
                 if (n == 0)
                   return next(std::move(state), static_cast<std::ptrdiff_t>(done_so_far));
                 // A short read is normal: for a size of 10, reads of 7 and 3 bytes take
                 // done_so_far from 0 to 7 to 10, and the next entry finishes.
                 read_exactly(std::move(state), into, size,
                              done_so_far + static_cast<std::size_t>(n), std::move(next));
               });
}

// Callers return right after this, so no further read is started and the state is let go.
void fail_call(const std::shared_ptr<CallRead>& state, std::string text, int status = 400) {
  state->respond(error_response(std::move(text), status));
}

void run_call(std::shared_ptr<CallRead> state) {
  channel::Call call{std::move(state->document), std::move(state->op),
                     std::move(state->arguments.args), std::nullopt,
                     std::move(state->arguments.bytes_field)};
  // An announced binary argument of 0 bytes reaches the operation as an empty string, a missing
  // one as nullopt.
  if (state->arguments.bytes_size) call.bytes = std::move(state->bytes);
  // Taken out of the state so that the reply callback holds respond alone: an operation that
  // answers late does not keep the body reader alive.
  Respond respond = std::move(state->respond);
  state->channel->run(std::move(call),
                      [respond](Answer answer) { respond(encode_answer(std::move(answer))); });
}

// Asks for one byte more than the frame announced. Only a result of 0 lets the call run, so no
// operation starts on a body that carries extra data.
void read_end(std::shared_ptr<CallRead> state) {
  BodyReader* reader = state->body.get();
  char* probe = &state->probe;
  reader->read(probe, 1, [state = std::move(state)](std::ptrdiff_t n) {
    if (state->alive.expired()) return;
    if (n < 0) return fail_call(state, "malformed call: the body could not be read");
    if (n > 0) {
      return fail_call(state, state->arguments.bytes_size
                                  ? "malformed call: binary argument length mismatch"
                                  : "malformed call: unexpected binary data");
    }
    run_call(state);
  });
}

// The binary argument goes straight into the call's buffer, reserved whole at once (no copy, no
// move later) but written, and so touched, one piece per step: fresh memory costs page faults,
// which must not pile up in one turn of the main loop.
void read_bytes(std::shared_ptr<CallRead> state) {
  std::size_t total = *state->arguments.bytes_size;
  std::size_t have = state->bytes.size();
  // An announced size of 0 lands here on the first entry and goes directly to the end probe.
  if (have == total) return read_end(std::move(state));
  std::size_t piece = std::min(kReadPiece, total - have);
  state->bytes.resize(have + piece);  // within the reserved capacity: the buffer stays put
  char* into = state->bytes.data() + have;
  BodyReader* reader = state->body.get();
  reader->read(into, piece, [state = std::move(state), have](std::ptrdiff_t n) mutable {
    if (state->alive.expired()) return;
    if (n < 0) return fail_call(state, "malformed call: the body could not be read");
    // The piece asked for is at least 1 byte, so 0 means the body ended before the announced size.
    if (n == 0) return fail_call(state, "malformed call: binary argument length mismatch");
    // Cuts the string back to what arrived, so that size() is again the count of bytes read. With
    // a total of 300,000 and a read that yields 100,000, the size goes from 0 to 262,144 and back
    // to 100,000, and the next piece is 200,000.
    state->bytes.resize(have + static_cast<std::size_t>(n));
    read_bytes(std::move(state));
  });
}

// read_call has already held json_size to kMaxArgumentsSize, which bounds the buffer allocated
// here.
void read_arguments(std::shared_ptr<CallRead> state, std::size_t json_size) {
  // The resize may move the buffer, so the target pointer is taken after it, and head is not
  // resized again while the read runs. The JSON goes behind the 4 length bytes, which the
  // decoder's view skips.
  state->head.resize(4 + json_size);
  char* into = state->head.data() + 4;
  read_exactly(std::move(state), into, json_size, 0,
               [json_size](std::shared_ptr<CallRead> s, std::ptrdiff_t got) {
                 if (got < 0) return fail_call(s, "malformed call: the body could not be read");
                 if (static_cast<std::size_t>(got) != json_size)
                   return fail_call(s, "malformed call: argument length out of range");
                 auto arguments = channel::decode_arguments(std::string_view(s->head).substr(4));
                 // Refused before a byte of the binary argument is read.
                 if (!arguments) {
                   // The decoder reports failures as text only, so the one that deserves a 413 is
                   // recognised by comparing it with the channel's own wording.
                   bool too_large = arguments.error() == channel::call_too_large_text();
                   return fail_call(s, arguments.error(), too_large ? 413 : 400);
                 }
                 s->head = std::string();
                 s->arguments = std::move(*arguments);
                 if (s->arguments.bytes_size) {
                   // Sizes over the channel's limit were refused by the decoder above, so the page
                   // cannot make this reservation arbitrarily large.
                   s->bytes.reserve(*s->arguments.bytes_size);
                   return read_bytes(std::move(s));
                 }
                 read_end(std::move(s));
               });
}

void read_call(std::shared_ptr<CallRead> state) {
  state->head.resize(4);
  char* into = state->head.data();
  read_exactly(std::move(state), into, 4, 0, [](std::shared_ptr<CallRead> s, std::ptrdiff_t got) {
    if (got < 0) return fail_call(s, "malformed call: the body could not be read");
    // Covers an empty body too, which arrives here with a count of 0.
    if (got != 4) return fail_call(s, "malformed call: frame too short");
    std::size_t json_size = channel::frame_json_size(s->head);
    // Checked before read_arguments sizes a buffer from it: four bytes can announce almost 4 GiB.
    if (json_size > channel::kMaxArgumentsSize)
      return fail_call(s, "malformed call: arguments too large", 413);
    read_arguments(std::move(s), json_size);
  });
}

}  // namespace

// The content type tells raw bytes, frames and JSON apart. An error is JSON as well, with its text
// under "error", and is marked by its status; the other kinds keep the default 200.
OriginResponse encode_answer(channel::Answer answer) {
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
    out.body = dump(answer.json_value());
  } else {
    out.status = answer.error_value().status;
    out.content_type = "application/json";
    out.body = dump(nlohmann::json{{"error", answer.error_value().text}});
  }
  return out;
}

std::string content_security_policy(const config::Origins& origins) {
  auto websocket = [](const net::Origin& o) {
    // Swaps the scheme and keeps the rest. For an https origin the cut starts at index 5, at the
    // "://", so host and port carry over behind "wss".
    return (o.scheme == "https" ? "wss" : "ws") + o.serialize().substr(o.scheme.size());
  };
  std::string api = origins.api.serialize();
  std::string service =
      api + " " + origins.storage.serialize() + " " + origins.streaming.serialize();
  // The service's origins may be connected to and may supply pictures and media, but not scripts
  // or styles. Only the API origin gets a WebSocket source. The ban on frames also backs decide(),
  // since a backend may be unable to tell that a navigation belongs to a frame.
  return "default-src 'self'; script-src 'self'; style-src 'self'; connect-src 'self' " + service +
         " " + websocket(origins.api) + "; img-src 'self' " + service +
         " blob: data:; media-src 'self' " + service +
         " blob: data:; font-src 'self' data:; object-src 'none'; frame-src 'none'; "
         "frame-ancestors 'none'; base-uri 'self'; form-action 'self'";
}

std::string document_start_script(const config::Origins& origins) {
  nlohmann::json config = {
      {"origins",
       {{"api", origins.api.serialize()},
        {"storage", origins.storage.serialize()},
        {"streaming", origins.streaming.serialize()}}},
      {"ipcPrefix", std::string(channel::kIpcPathPrefix)},
      {"documentHeader", std::string(channel::kDocumentHeader)},
      {"frameType", std::string(channel::kFrameContentType)},
      {"maxCallBytes", channel::kMaxCallBytes},
  };
  // The arrow function keeps hostConfig out of the page's global scope. JSON text is a valid
  // JavaScript expression, so the dump is pasted in as it is. The line break after the built
  // script keeps a trailing line comment there from swallowing the closing bracket.
  return "(() => {\nconst hostConfig = " + config.dump() + ";\n" + std::string(kPageScript) +
         "\n})();\n";
}

// The event is written as an object literal; quotes and line breaks inside its strings stay
// JSON-escaped and do not end the literal.
std::string page_event_script(const nlohmann::json& event) {
  return "window.dispatchEvent(new CustomEvent('velto-host', { detail: " + dump(event) + " }));";
}

PageCalls::PageCalls(std::string origin, OriginHandler assets, std::string security_policy)
    : origin_(std::move(origin)),
      assets_(std::move(assets)),
      security_policy_(std::move(security_policy)) {}

PageCalls::~PageCalls() = default;

void PageCalls::handle(PageRequest request, Respond respond) const {
  if (!on_origin(request.uri)) {
    respond({404, "text/plain; charset=utf-8", "not found", {}});
    return;
  }
  // The cut relies on the on_origin check above: substr throws when the start lies past the end of
  // the uri.
  std::string_view path = std::string_view(request.uri).substr(origin_.size());
  // Turns /library?tab=1#x into /library. Without a query or fragment the search gives npos and
  // the whole path stays.
  path = path.substr(0, path.find_first_of("?#"));
  if (path.starts_with(channel::kIpcPathPrefix)) {
    // Copied, because path is a view into request.uri and the request is moved away on the next
    // line.
    std::string op(path.substr(channel::kIpcPathPrefix.size()));
    answer_call(std::move(request), op, std::move(respond));
    return;
  }
  // The path view lasts only as long as this call, so a handler that answers later must copy it.
  // The policy is captured by value, so the late answer does not need this object.
  assets_(path, [policy = security_policy_, respond = std::move(respond)](OriginResponse r) {
    if (!policy.empty()) r.headers.emplace_back("Content-Security-Policy", policy);
    respond(std::move(r));
  });
}

void PageCalls::answer_call(PageRequest request, std::string_view op, Respond respond) const {
  if (channel_ == nullptr) return respond(error_response("no command channel", 503));
  channel::IncomingCall incoming;
  incoming.method = request.method;
  incoming.op = std::string(op);
  incoming.document_url = request.document_url;
  incoming.origin_header = request.origin_header;
  incoming.document_token = request.document_token;
  // The channel judges the method, operation, document and origin before a byte of the body is
  // read, and its refusal is passed on as it stands.
  if (auto refused = channel_->admit(incoming)) return respond(encode_answer(std::move(*refused)));
  // A missing token is judged as an empty string.
  std::string document = request.document_token.value_or("");
  if (!channel::valid_document_token(document)) {
    return respond(error_response("malformed call: invalid document token", 400));
  }
  if (!request.body) return respond(error_response("malformed call: frame too short", 400));
  auto state = std::make_shared<CallRead>();
  state->op = std::move(incoming.op);
  state->document = std::move(document);
  state->body = std::move(request.body);
  state->respond = std::move(respond);
  state->channel = channel_;
  state->alive = life_;
  read_call(std::move(state));
}

NavigationVerdict PageCalls::decide(const Navigation& n) const {
  // A request for a new window never gets kLoad, not even for a page of the app.
  if (!n.new_window && (on_origin(n.uri) || n.uri == "about:blank" || n.uri == "about:srcdoc")) {
    return NavigationVerdict::kLoad;
  }
  // Leaving the app: only the user's own click on a web link in the app's document may hand it
  // to the system browser; frames and script alone never do.
  if (n.user_gesture && !n.subframe && is_http_url(n.uri)) return NavigationVerdict::kOpenExternal;
  return NavigationVerdict::kDrop;
}

}  // namespace velto::shell
