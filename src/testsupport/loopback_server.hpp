// A small HTTP/1.1 server on 127.0.0.1 for the bridge's tests and benchmarks: one thread per
// connection, keep-alive, Content-Length request bodies, and handlers that may stream.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velto::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ServerRequest {
  std::string method;
  std::string target;  // path and query
  HeaderList headers;
  std::string body;

  // First value of a header (case-insensitive name), or "" when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  // Writes all bytes; false once the peer has gone.
  bool send(std::string_view bytes);
  // A whole response with Content-Length (none for 1xx, 204 and 304).
  bool respond(int status, const HeaderList& headers, std::string_view body);
  void close_after() { keep_alive_ = false; }
  bool keep_alive() const { return keep_alive_; }

 private:
  int fd_;
  bool keep_alive_ = true;
};

using Handler = std::function<void(const ServerRequest&, Connection&)>;

class LoopbackServer {
 public:
  explicit LoopbackServer(Handler handler);
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer();

  std::uint16_t port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(std::string_view path) const { return origin() + std::string(path); }

  std::size_t request_count() const;
  std::vector<ServerRequest> requests() const;

 private:
  void accept_loop();
  void serve(int fd);

  Handler handler_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<ServerRequest> requests_;
  std::vector<int> open_fds_;
  std::vector<std::thread> workers_;
};

}  // namespace velto::testing
