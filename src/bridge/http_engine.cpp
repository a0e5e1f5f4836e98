/*
 * Runs HTTP transfers on one thread of its own, which drives a libcurl multi handle. Public calls
 * only queue tasks and wake that thread; the tasks, libcurl's callbacks and the transfer table all
 * run or live there, so they need no lock beyond the queue's. Results travel back through the
 * owner's dispatcher: first the head, then one body chunk for each read. A full buffer pauses its
 * transfer until reads drain it. Redirects are followed by hand, one new easy handle per hop,
 * after a check against the allowed scope.
 */
#include "bridge/http_engine.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <future>

#include "net/http_text.hpp"
#include "platform/platform.hpp"

namespace velto::bridge {
namespace {

using net::iequals;

using SlistHandle = CHandle<curl_slist, curl_slist_free_all>;
using UrlHandle = CHandle<CURLU, curl_url_cleanup>;

constexpr long kReceiveBufferSize = 128 * 1024;

bool is_redirect(long code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// "HTTP/1.1 404 Not Found" -> "Not Found"; HTTP/2 has no reason phrase.
std::string reason_from_status_line(std::string_view line, int status) {
  std::size_t first = line.find(' ');
  if (first != std::string_view::npos) {
    std::size_t second = line.find(' ', first + 1);
    if (second != std::string_view::npos) {
      std::string_view reason = trim(line.substr(second + 1));
      if (!reason.empty()) return std::string(reason);
    }
  }
  return std::string(net::reason_phrase(status));
}

void erase_headers(std::vector<Header>& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const Header& h) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view n) { return iequals(h.first, n); });
  });
}

bool has_header(const std::vector<Header>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const Header& h) { return iequals(h.first, name); });
}

void ensure_curl_global() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// The state of one request across all its redirect hops. It is owned by transfers_ and must keep
// its address, because libcurl holds pointers to it and to its error buffer.
struct HttpEngine::Transfer {
  HttpEngine* engine = nullptr;
  std::uint64_t id = 0;
  HttpRequest request;
  EasyHandle easy;
  SlistHandle header_list;
  char error_buffer[CURL_ERROR_SIZE] = {};
  bool in_multi = false;
  int redirects_followed = 0;

  // The response being received.
  std::string status_line;
  std::vector<Header> headers;
  bool head_sent = false;  // the final head is complete (delivered at the end of the pass)
  ResponseHead ready_head;
  std::optional<net::HttpUrl> redirect_to;
  long redirect_status = 0;
  std::optional<std::string> failure_text;  // set by a callback that aborts the transfer

  HeadCallback on_head;

  // Received pieces not yet read. buffered is the number of unread bytes in all of them, and
  // front_offset counts the bytes already taken from the first piece.
  std::deque<std::string> buffer;
  std::size_t buffered = 0;
  std::size_t front_offset = 0;
  bool paused = false;
  bool finished = false;
  // Kept until the buffer is drained, so bytes that arrived before a failure are still delivered.
  std::optional<std::string> body_error;
  ChunkCallback on_chunk;
};

HttpEngine::HttpEngine(EngineSettings settings, Dispatcher owner)
    : settings_(std::move(settings)), scope_(settings_.scope), owner_(std::move(owner)) {
  ensure_curl_global();
  multi_.reset(curl_multi_init());
  curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
#ifdef _WIN32
  // libcurl's Winsock readiness checks go through fd_sets of 64 sockets: more transfers than that
  // wait in libcurl's queue instead of going unserved.
  curl_multi_setopt(multi_.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, 48L);
#endif
  if (!settings_.jar_path.empty()) {
    // Loaded before the thread starts, so nothing else uses the jar yet.
    jar_outcome_ = jar_.load(settings_.jar_path);
    if (jar_outcome_ == CookieJar::LoadOutcome::kCorrupt) save_jar();  // rewrite it sound
  }
  thread_ = std::thread([this] { loop(); });
}

HttpEngine::~HttpEngine() {
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    stopping_ = true;
  }
  // Cuts short the poll in loop(), which could otherwise sleep for up to a second before it sees
  // the flag.
  curl_multi_wakeup(multi_.get());
  thread_.join();
}

void HttpEngine::post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    queue_.push_back(std::move(task));
  }
  curl_multi_wakeup(multi_.get());
}

std::uint64_t HttpEngine::start(HttpRequest request, HeadCallback on_head) {
  auto transfer = std::make_unique<Transfer>();
  transfer->engine = this;
  transfer->id = next_id_.fetch_add(1);
  transfer->request = std::move(request);
  transfer->on_head = std::move(on_head);
  std::uint64_t id = transfer->id;
  // std::function needs a copyable callable and a unique_ptr is not one, so the transfer rides in
  // a shared holder and is moved out when the task runs.
  auto holder = std::make_shared<std::unique_ptr<Transfer>>(std::move(transfer));
  // Tasks run in the order they were queued, so a read or cancel made with the returned id finds
  // the transfer already added.
  post([this, holder] { add_transfer(std::move(*holder)); });
  return id;
}

void HttpEngine::read(std::uint64_t id, ChunkCallback on_chunk) {
  post([this, id, on_chunk = std::move(on_chunk)]() mutable {
    auto it = transfers_.find(id);
    // Ids that are unknown, dropped or still without a head all get the canceled text; a caller
    // should read only after its head has arrived.
    if (it == transfers_.end() || !it->second->head_sent) {
      owner_([cb = std::move(on_chunk)] { cb(fail(std::string(kCanceledText))); });
      return;
    }
    Transfer& t = *it->second;
    // One read at a time: a second one fails at once and leaves the first waiting.
    if (t.on_chunk) {
      owner_([cb = std::move(on_chunk)] { cb(fail("a body read is already in progress")); });
      return;
    }
    t.on_chunk = std::move(on_chunk);
    waiting_reads_.insert(id);
    serve_read(t);
  });
}

void HttpEngine::cancel(std::uint64_t id) {
  post([this, id] {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    Transfer& t = *it->second;
    // Whoever still waits, for the head or for a chunk, is told before the transfer and its
    // callbacks are destroyed.
    if (t.on_head) {
      owner_([cb = std::move(t.on_head)] { cb(fail(std::string(kCanceledText))); });
    }
    if (t.on_chunk) {
      owner_([cb = std::move(t.on_chunk)] { cb(fail(std::string(kCanceledText))); });
    }
    drop(id);
  });
}

// Blocks until the engine thread has written the jar. Calling it on that thread would wait
// forever, since the task could never run.
void HttpEngine::save_jar_now() {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  post([this, done] {
    save_jar();
    done->set_value();
  });
  future.wait();
}

void HttpEngine::note_buffer_change(std::ptrdiff_t delta) {
  // A negative delta becomes a huge unsigned value, and the addition wraps to the right total: 10
  // plus the cast of -4 gives 6. fetch_add returns the old total, hence the second addition.
  std::size_t now =
      buffered_total_.fetch_add(static_cast<std::size_t>(delta)) + static_cast<std::size_t>(delta);
  std::size_t peak = buffered_peak_.load();
  // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
  // has stored one at least as high.
  while (now > peak && !buffered_peak_.compare_exchange_weak(peak, now)) {
  }
}

void HttpEngine::save_jar() {
  jar_dirty_ = false;
  if (settings_.jar_path.empty()) return;
  auto saved = jar_.save(settings_.jar_path);
  if (!saved) std::fprintf(stderr, "Velto Music: %s\n", saved.error().c_str());
}

void HttpEngine::loop() {
  for (;;) {
    std::vector<std::function<void()>> tasks;
    bool stop = false;
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      // Tasks and the stop flag are taken under one lock, so what was queued before the stop still
      // runs. The tasks themselves run unlocked and may call post().
      tasks.swap(queue_);
      stop = stopping_;
    }
    for (auto& task : tasks)
      task();
    if (stop) break;

    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_.get(), &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      // The result is passed by value because finish() removes the handle, after which msg is no
      // longer valid.
      if (t != nullptr) finish(*t, msg->data.result);
    }
    deliver_heads();
    // Bodies that arrived during perform go to the reads waiting for them.
    std::vector<std::uint64_t> waiting(waiting_reads_.begin(), waiting_reads_.end());
    // Works on a copy of the ids, as serve_read() erases from the set and may drop the transfer.
    for (std::uint64_t id : waiting) {
      auto it = transfers_.find(id);
      if (it != transfers_.end()) serve_read(*it->second);
    }
    // However many cookies arrived in this pass, the file is written once.
    if (jar_dirty_) save_jar();
    curl_multi_poll(multi_.get(), nullptr, 0, 1000, nullptr);
  }
  // Shutting down: the owner no longer waits for anything.
  for (auto& [id, t] : transfers_) {
    // A handle must leave the multi handle before it is cleaned up, which clear() does below.
    if (t->in_multi) curl_multi_remove_handle(multi_.get(), t->easy.get());
    note_buffer_change(-static_cast<std::ptrdiff_t>(t->buffered));
  }
  transfers_.clear();
  save_jar();
}

void HttpEngine::add_transfer(std::unique_ptr<Transfer> transfer) {
  Transfer& t = *transfer;
  // The reference stays valid after the move, since only the pointer changes hands and not the
  // object.
  transfers_[t.id] = std::move(transfer);
  if (!configure(t)) {
    fail_head(t, "cannot set up the request");
    return;
  }
  curl_multi_add_handle(multi_.get(), t.easy.get());
  t.in_multi = true;
}

bool HttpEngine::configure(Transfer& t) {
  // Each hop starts from a fresh handle, so no option of the previous request carries over. The
  // old handle goes before the header list it points to.
  t.easy.reset(curl_easy_init());
  t.header_list.reset();
  CURL* e = t.easy.get();
  if (e == nullptr) return false;
  const HttpRequest& r = t.request;
  std::string url = r.url.href();
  bool ok = true;
  // After the first failure the remaining options are skipped and configure() returns false.
  auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(e, option, value) == CURLE_OK;
  };

  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);  // hops are followed here, each checked against the scope
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PRIVATE, &t);
  set(CURLOPT_ERRORBUFFER, t.error_buffer);
  set(CURLOPT_HEADERFUNCTION, &HttpEngine::on_header);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_WRITEFUNCTION, &HttpEngine::on_write);
  set(CURLOPT_WRITEDATA, &t);
  set(CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl can decode
  // HTTP/2 over TLS where this libcurl has it (the Windows build's is HTTP/1.1 only).
  static const bool has_http2 =
      (curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_HTTP2) != 0;
  if (has_http2) set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_TCP_KEEPALIVE, 1L);
  // Requests go to the service directly, or through the proxy the system's settings name (Windows).
  // A page cannot name one (the jar's cookies would go through it), and the environment's proxy
  // variables are never used.
  std::string proxy = platform::system_proxy_for(r.url.origin.scheme, r.url.origin.host);
  set(CURLOPT_PROXY, proxy.c_str());
  if (r.connect_timeout_ms) set(CURLOPT_CONNECTTIMEOUT_MS, *r.connect_timeout_ms);
  jar_.attach(e);

  if (r.method == "GET" && !r.body) {
    set(CURLOPT_HTTPGET, 1L);
  } else if (r.method == "HEAD" && !r.body) {
    set(CURLOPT_NOBODY, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, r.method.c_str());
    // libcurl does not copy this body; it stays in t.request, which outlives the transfer.
    if (r.body) {
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
      set(CURLOPT_POSTFIELDS, r.body->data());
    }
  }

  curl_slist* list = nullptr;
  auto append = [&](const std::string& line) {
    // On failure the list built so far is kept, so header_list still frees it.
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr)
      ok = false;
    else
      list = next;
  };
  for (const auto& [name, value] : r.headers) {
    // libcurl takes "Name;" as a header with an empty value, whereas "Name:" would remove the
    // header.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  append("Expect:");  // no 100-continue round trip
  // With a body libcurl would add a form content type of its own; the bare name suppresses it.
  if (r.body && !has_header(r.headers, "content-type")) append("Content-Type:");
  // libcurl keeps the pointer rather than a copy, so the list has to live as long as the handle.
  t.header_list.reset(list);
  set(CURLOPT_HTTPHEADER, list);
  return ok;
}

std::size_t HttpEngine::on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t total = size * count;
  std::string_view line(data, total);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);

  if (t.head_sent) return total;  // trailers
  if (line.starts_with("HTTP/")) {
    t.status_line = std::string(line);
    // Each response begins with a status line, so headers of an earlier one cannot leak into it.
    t.headers.clear();
    return total;
  }
  if (!line.empty()) {
    if (line.front() == ' ' || line.front() == '\t') {
      // A line that starts with a blank continues the previous header's value.
      if (!t.headers.empty()) t.headers.back().second += " " + std::string(trim(line));
      return total;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return total;
    std::string name(line.substr(0, colon));
    // Noted before redirects are sorted out, so cookies set by a hop are saved too.
    if (iequals(name, "set-cookie")) t.engine->jar_dirty_ = true;
    t.headers.emplace_back(std::move(name), std::string(trim(line.substr(colon + 1))));
    return total;
  }

  // End of a header block.
  long code = 0;
  curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &code);
  // Interim responses such as 103 are not the answer; the real head follows on the same transfer.
  if (code >= 100 && code < 200) {
    t.headers.clear();
    return total;
  }
  auto location = std::find_if(t.headers.begin(), t.headers.end(),
                               [](const Header& h) { return iequals(h.first, "location"); });
  // With a limit of 0 the redirect itself is handed to the caller as an ordinary response.
  if (is_redirect(code) && location != t.headers.end() && t.request.max_redirections > 0) {
    // A limit of 5 lets five hops through and fails on the sixth. Returning 0 makes libcurl abort,
    // and finish() then reports failure_text instead of libcurl's own message.
    if (t.redirects_followed >= t.request.max_redirections) {
      t.failure_text =
          "too many redirects (limit " + std::to_string(t.request.max_redirections) + ")";
      return 0;
    }
    // Resolve the hop against the current URL and check it before anything is sent there.
    UrlHandle url(curl_url());
    std::string base = t.request.url.href();
    char* resolved = nullptr;
    if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location->second.c_str(), CURLU_URLENCODE) !=
            CURLUE_OK ||
        curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) {
      t.failure_text = AllowList::refusal(location->second);
      return 0;
    }
    std::string next(resolved);
    curl_free(resolved);
    auto hop = t.engine->scope_.check(next);
    if (!hop) {
      t.failure_text = hop.error();
      return 0;
    }
    t.redirect_to = std::move(*hop);
    t.redirect_status = code;
    // A redirect's body is not wanted: the next hop starts now rather than after a body that may
    // trickle in slowly. Only an announced empty body is read, so the connection can be reused.
    auto length = std::find_if(t.headers.begin(), t.headers.end(),
                               [](const Header& h) { return iequals(h.first, "content-length"); });
    bool empty_body =
        t.request.method == "HEAD" || (length != t.headers.end() && trim(length->second) == "0");
    return empty_body ? total : 0;  // 0 ends this transfer; finish() then follows the hop
  }

  ResponseHead& head = t.ready_head;
  head.status = static_cast<int>(code);
  head.status_text = reason_from_status_line(t.status_line, head.status);
  head.url = t.request.url.href();
  for (auto& h : t.headers) {
    // Cookies stay in the jar and are not shown to the receiver of the head.
    if (iequals(h.first, "set-cookie") || iequals(h.first, "set-cookie2")) continue;
    head.headers.emplace_back(std::move(h));
  }
  t.headers.clear();
  t.head_sent = true;
  // Delivered once this pass of the loop is over, with whatever body came along with it.
  t.engine->ready_heads_.push_back(t.id);
  return total;
}

std::size_t HttpEngine::on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t total = size * count;
  if (!t.head_sent || t.redirect_to) return total;  // a redirect's own body is not wanted
  // Checked before adding, so the buffer can pass the limit by one piece. libcurl keeps the
  // refused data and offers it again once the transfer resumes.
  if (t.buffered >= t.engine->settings_.buffer_limit) {
    t.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  t.buffer.emplace_back(data, total);
  t.buffered += total;
  t.engine->note_buffer_change(static_cast<std::ptrdiff_t>(total));
  return total;
}

// Destroys the transfer, so the caller must not touch t afterwards.
void HttpEngine::fail_head(Transfer& t, std::string text) {
  if (t.on_head) {
    owner_([cb = std::move(t.on_head), text = std::move(text)] { cb(fail(text)); });
  }
  drop(t.id);
}

void HttpEngine::finish(Transfer& t, CURLcode code) {
  curl_multi_remove_handle(multi_.get(), t.easy.get());
  t.in_multi = false;
  // Comes before the look at code, because a hop that on_header() cut off ends with a write error
  // that is no failure.
  if (t.redirect_to) {  // ended on purpose at the end of a redirect's head, or finished whole
    follow_redirect(t);
    return;
  }
  std::optional<std::string> error;
  if (code != CURLE_OK) {
    // The most specific text wins: our own reason, then libcurl's detail, then its general
    // wording.
    if (t.failure_text)
      error = *t.failure_text;
    else if (t.error_buffer[0] != '\0')
      error = std::string(t.error_buffer);
    else
      error = curl_easy_strerror(code);
  } else if (!t.head_sent) {
    error = "the server sent no response head";
  }
  t.easy.reset();
  t.header_list.reset();
  if (!t.head_sent) {
    fail_head(t, error.value_or("request failed"));
    return;
  }
  t.finished = true;
  t.body_error = std::move(error);
  // Nothing may use t after this, since a waiting read can get its end or error here and drop the
  // transfer.
  serve_read(t);
}

void HttpEngine::follow_redirect(Transfer& t) {
  long code = t.redirect_status;
  HttpRequest& r = t.request;
  // A 303 turns any method but HEAD into GET; 301 and 302 do so only for POST. 307 and 308 repeat
  // the method and body.
  bool to_get =
      (code == 303 && r.method != "HEAD") || ((code == 301 || code == 302) && r.method == "POST");
  if (to_get) {
    r.method = "GET";
    r.body.reset();
    erase_headers(r.headers,
                  {"content-type", "content-encoding", "content-language", "content-location"});
  }
  // Credentials meant for one origin are not sent to another. The comparison needs the old URL, so
  // it comes before the assignment.
  if (!(t.redirect_to->origin == r.url.origin)) erase_headers(r.headers, {"authorization"});
  r.url = std::move(*t.redirect_to);
  t.redirect_to.reset();
  t.redirects_followed += 1;
  t.status_line.clear();
  t.headers.clear();
  t.failure_text.reset();
  t.error_buffer[0] = '\0';
  if (!configure(t)) {
    fail_head(t, "cannot set up the request");
    return;
  }
  curl_multi_add_handle(multi_.get(), t.easy.get());
  t.in_multi = true;
}

std::string HttpEngine::take_chunk(Transfer& t) {
  std::string out;
  // With pieces of 6 and 4 bytes and a limit of 8, the first call takes 6 + 2 and leaves
  // front_offset at 2; the next takes the remaining 2.
  std::size_t want = std::min(t.buffered, settings_.chunk_limit);
  out.reserve(want + 1);
  while (out.size() < want) {
    std::string& front = t.buffer.front();
    std::size_t take = std::min(front.size() - t.front_offset, want - out.size());
    out.append(front, t.front_offset, take);
    t.front_offset += take;
    if (t.front_offset == front.size()) {
      t.buffer.pop_front();
      t.front_offset = 0;
    }
  }
  t.buffered -= out.size();
  note_buffer_change(-static_cast<std::ptrdiff_t>(out.size()));
  // Resuming only at half the limit avoids a pause and resume for each small read. A finished
  // transfer has no handle left to resume.
  if (t.paused && t.buffered <= settings_.buffer_limit / 2 && t.easy) {
    // Cleared first, because curl_easy_pause() may call on_write() before it returns, and that can
    // pause the transfer again.
    t.paused = false;
    curl_easy_pause(t.easy.get(), CURLPAUSE_CONT);
  }
  return out;
}

void HttpEngine::deliver_heads() {
  std::vector<std::uint64_t> ready;
  ready.swap(ready_heads_);
  for (std::uint64_t id : ready) {
    auto it = transfers_.find(id);
    // A transfer may have been dropped since its id was noted.
    if (it == transfers_.end() || !it->second->on_head) continue;
    Transfer& t = *it->second;
    ResponseHead head = std::move(t.ready_head);
    if (t.request.early_body) {
      head.early = take_chunk(t);
      // True only if the whole body came with the head and without error; a failed one stays in
      // the table so that the next read reports it.
      head.early_end = t.finished && t.buffered == 0 && !t.body_error;
    }
    // Copied now, because head is moved into the callback before the value is needed.
    bool over = head.early_end;
    owner_([cb = std::move(t.on_head), head = std::move(head)]() mutable { cb(std::move(head)); });
    t.on_head = nullptr;
    if (over) drop(id);
  }
}

void HttpEngine::serve_read(Transfer& t) {
  if (!t.on_chunk) return;
  if (t.buffered > 0) {
    std::string out = take_chunk(t);
    owner_([cb = std::move(t.on_chunk), chunk = BodyChunk{std::move(out), false}]() mutable {
      cb(std::move(chunk));
    });
    // A moved-from std::function has no guaranteed state, and this field tells whether a read is
    // pending.
    t.on_chunk = nullptr;
    waiting_reads_.erase(t.id);
    return;
  }
  // The read stays registered, and loop() tries it again after each pass.
  if (!t.finished) return;  // wait for more
  waiting_reads_.erase(t.id);
  if (t.body_error) {
    owner_([cb = std::move(t.on_chunk), text = *t.body_error] { cb(fail(text)); });
  } else {
    owner_([cb = std::move(t.on_chunk)] { cb(BodyChunk{{}, true}); });
  }
  t.on_chunk = nullptr;
  drop(t.id);
}

void HttpEngine::drop(std::uint64_t id) {
  auto it = transfers_.find(id);
  if (it == transfers_.end()) return;
  Transfer& t = *it->second;
  if (t.in_multi) curl_multi_remove_handle(multi_.get(), t.easy.get());
  // Unread bytes leave the engine's total together with their transfer.
  note_buffer_change(-static_cast<std::ptrdiff_t>(t.buffered));
  waiting_reads_.erase(id);
  transfers_.erase(it);
}

}  // namespace velto::bridge
