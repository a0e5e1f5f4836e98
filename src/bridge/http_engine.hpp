// The bridge's network side: one thread owns a curl multi handle and every easy handle, runs
// any number of transfers at once and hands results to the owner thread through its dispatcher.
//
// Bodies are held in a bounded buffer per transfer: when the page reads slower than the body
// arrives, the transfer pauses until the buffer has drained to half.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge/allow_list.hpp"
#include "bridge/cookie_jar.hpp"
#include "bridge/request_args.hpp"
#include "net/url.hpp"
#include "support/dispatcher.hpp"
#include "support/result.hpp"

namespace velto::bridge {

inline constexpr std::string_view kCanceledText = "Request canceled";

struct HttpRequest {
  std::string method;
  net::HttpUrl url;
  std::vector<Header> headers;
  std::optional<std::string> body;  // present (possibly empty) means "send a body"
  int max_redirections = 10;
  std::optional<long> connect_timeout_ms;
  // Hand the body bytes that came with the head (up to one chunk) to the head's callback.
  bool early_body = false;
};

struct ResponseHead {
  int status = 0;
  std::string status_text;
  std::string url;
  std::vector<Header> headers;  // as received, Set-Cookie left out
  std::string early;            // body bytes that arrived with the head (early_body requests)
  bool early_end = false;       // ... and they are the whole body: the transfer is over
};

struct BodyChunk {
  std::string bytes;
  bool end = false;
};

using HeadCallback = std::function<void(Result<ResponseHead>)>;
using ChunkCallback = std::function<void(Result<BodyChunk>)>;

struct EngineSettings {
  std::vector<net::Origin> scope;  // every redirect hop must stay inside it
  std::filesystem::path jar_path;  // empty: the jar is not persisted
  std::size_t chunk_limit = 1024 * 1024;
  std::size_t buffer_limit = 4 * 1024 * 1024;
};

class HttpEngine {
 public:
  HttpEngine(EngineSettings settings, Dispatcher owner);
  HttpEngine(const HttpEngine&) = delete;
  HttpEngine& operator=(const HttpEngine&) = delete;
  ~HttpEngine();  // stops the thread and writes the jar

  // Starts a transfer; on_head runs on the owner thread once with the final head or an error.
  std::uint64_t start(HttpRequest request, HeadCallback on_head);
  // Next piece of a transfer's body; on_chunk runs on the owner thread once.
  void read(std::uint64_t id, ChunkCallback on_chunk);
  // Ends a transfer; a pending callback gets "Request canceled".
  void cancel(std::uint64_t id);

  // Waits until the network thread has written the jar (tests, exit paths).
  void save_jar_now();

  std::size_t buffered_bytes() const { return buffered_total_.load(); }
  std::size_t peak_buffered_bytes() const { return buffered_peak_.load(); }
  CookieJar::LoadOutcome jar_load_outcome() const { return jar_outcome_; }

 private:
  struct Transfer;

  void post(std::function<void()> task);
  void loop();
  void add_transfer(std::unique_ptr<Transfer> transfer);
  bool configure(Transfer& t);
  void finish(Transfer& t, CURLcode code);
  void follow_redirect(Transfer& t);
  void serve_read(Transfer& t);
  void deliver_heads();
  std::string take_chunk(Transfer& t);
  void drop(std::uint64_t id);
  void fail_head(Transfer& t, std::string text);
  void save_jar();
  void note_buffer_change(std::ptrdiff_t delta);

  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user);

  EngineSettings settings_;
  AllowList scope_;
  Dispatcher owner_;
  CookieJar jar_;
  CookieJar::LoadOutcome jar_outcome_ = CookieJar::LoadOutcome::kMissing;
  CHandle<CURLM, curl_multi_cleanup> multi_;

  std::atomic<std::uint64_t> next_id_{1};
  std::atomic<std::size_t> buffered_total_{0};
  std::atomic<std::size_t> buffered_peak_{0};

  std::mutex queue_mutex_;
  std::vector<std::function<void()>> queue_;
  bool stopping_ = false;  // guarded by queue_mutex_

  // Network thread only.
  std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers_;
  std::set<std::uint64_t> waiting_reads_;
  std::vector<std::uint64_t> ready_heads_;  // heads complete in this pass, delivered after it
  bool jar_dirty_ = false;

  std::thread thread_;
};

}  // namespace velto::bridge
