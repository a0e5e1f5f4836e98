/*
 * Accepts TCP connections on a loopback port picked by the system and gives each accepted one a
 * thread that reads HTTP requests, records them and passes them to the test's handler. The handler
 * answers through a Connection, with a whole response or with bytes it frames itself. The request
 * log, open descriptors and worker threads are shared under one mutex, and an atomic flag tells
 * the loops to end. Shutdown ends the acceptor first and the connections after it, so no worker
 * can start once the list is taken.
 */
#include "testsupport/loopback_server.hpp"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

#include "net/http_text.hpp"

#ifdef _WIN32
// Winsock spellings of the few socket calls used below (handles fit an int on Windows).
namespace {
constexpr int SHUT_RDWR = SD_BOTH;
// Windows raises no SIGPIPE, so a zero flag changes nothing in send().
constexpr int MSG_NOSIGNAL = 0;
constexpr int SOCK_CLOEXEC = 0;
}  // namespace
static int accept4(int listener, sockaddr* addr, int* len, int) {
  return static_cast<int>(::accept(static_cast<SOCKET>(listener), addr, len));
}
static int close(int fd) {
  return ::closesocket(static_cast<SOCKET>(fd));
}
using socklen_t = int;
#endif

namespace velto::testing {
namespace {

using net::iequals;

// A status without a known phrase still gets a word, so the status line keeps its three parts.
std::string reason(int status) {
  std::string_view text = net::reason_phrase(status);
  return text.empty() ? "Status" : std::string(text);
}

}  // namespace

std::string ServerRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (iequals(n, name)) return v;
  }
  return {};
}

// Tells an absent header from one with an empty value, which header() returns alike as "".
bool ServerRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return iequals(h.first, name); });
}

bool Connection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a signal that
    // would end the test process.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // The kernel may take only part: if 4 of 10 bytes go out, the next turn sends the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool Connection::respond(int status, const HeaderList& headers, std::string_view body) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  // These statuses carry no body in HTTP, so any body passed in is dropped along with its length.
  bool no_body = status < 200 || status == 204 || status == 304;
  for (const auto& [name, value] : headers)
    head += name + ": " + value + "\r\n";
  if (!no_body) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  // close_after() must come before respond() for this header to be sent.
  if (!keep_alive_) head += "Connection: close\r\n";
  head += "\r\n";
  if (!no_body) head.append(body);
  return send(head);
}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
#ifdef _WIN32
  WSADATA wsa;
  ::WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
  listener_ = static_cast<int>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one),
               sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, so servers can run side by side; getsockname() below
  // reads back the number.
  addr.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 512) != 0) {
    throw std::runtime_error("loopback server cannot listen");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  // Set before the shutdown, so that the acceptor sees it when accept4() fails and returns instead
  // of trying again.
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  ::close(listener_);
  // Once the acceptor has ended, workers_ can no longer grow.
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Shutting the sockets down wakes workers blocked in recv().
    for (int fd : open_fds_)
      ::shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  // Joined without the lock, since each worker takes it to remove its descriptor before it ends.
  for (auto& t : workers)
    t.join();
}

std::size_t LoopbackServer::request_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_.size();
}

std::vector<ServerRequest> LoopbackServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void LoopbackServer::accept_loop() {
  while (!stopping_) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    std::lock_guard<std::mutex> lock(mutex_);
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void LoopbackServer::serve(int fd) {
  std::string pending;
  char buffer[64 * 1024];
  auto fill = [&]() {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
    return true;
  };
  bool open = true;
  while (open && !stopping_) {
    std::size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) {
        open = false;
        break;
      }
    }
    if (!open) break;
    ServerRequest request;
    std::string head = pending.substr(0, end);
    // Bytes after the blank line stay in pending: they are the body or the start of the next
    // request.
    pending.erase(0, end + 4);
    std::size_t line_end = head.find("\r\n");
    std::string line = head.substr(0, line_end);
    std::size_t s1 = line.find(' ');
    std::size_t s2 = line.find(' ', s1 + 1);
    request.method = line.substr(0, s1);
    // For "GET /a?x=1 HTTP/1.1", s1 is 3 and s2 is 10, so the target is the 6 characters from
    // index 4.
    request.target = line.substr(s1 + 1, s2 - s1 - 1);
    std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
      std::size_t e = head.find("\r\n", pos);
      if (e == std::string::npos) e = head.size();
      std::string h = head.substr(pos, e - pos);
      std::size_t colon = h.find(':');
      if (colon != std::string::npos) {
        std::string value = h.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        request.headers.emplace_back(h.substr(0, colon), value);
      }
      pos = e + 2;
    }
    std::size_t length = 0;
    if (request.has_header("content-length")) length = std::stoul(request.header("content-length"));
    while (pending.size() < length && fill()) {
    }
    request.body = pending.substr(0, length);
    pending.erase(0, std::min(length, pending.size()));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Recorded before the handler runs, so a client that has its answer finds the request
      // already counted.
      requests_.push_back(request);
    }
    Connection connection(fd);
    if (iequals(request.header("connection"), "close")) connection.close_after();
    handler_(request, connection);
    open = connection.keep_alive();
  }
  ::shutdown(fd, SHUT_RDWR);
  std::lock_guard<std::mutex> lock(mutex_);
  // Removed and closed under one lock, so the destructor cannot shut down a number the system has
  // since given to another socket.
  std::erase(open_fds_, fd);
  ::close(fd);
}

}  // namespace velto::testing
