#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "lib/single_instance.hpp"

namespace velto {
namespace {

std::string errno_text(int code) {
  return std::system_category().message(code);
}

// The address of the first launch's socket, or false when the path does not fit one.
bool socket_address(const std::filesystem::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

Result<bool> prepare_data_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail("cannot create the data folder " + dir.string() + ": " + ec.message());
  // Cookies and web storage live here: nobody but the owner may list or read it.
  if (::chmod(dir.c_str(), 0700) != 0) {
    return fail("cannot restrict the data folder " + dir.string() + ": " + errno_text(errno));
  }
  return true;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(
    const std::filesystem::path& data_dir) {
  std::unique_ptr<SingleInstance> self(new SingleInstance());
  std::filesystem::path lock_path = data_dir / "instance.lock";
  self->socket_path_ = data_dir / "instance.sock";
  self->lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (self->lock_fd_ < 0) {
    return fail("cannot open " + lock_path.string() + ": " + errno_text(errno));
  }
  // The lock goes with the process: a crashed launch leaves nothing that blocks the next one.
  if (::flock(self->lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return self;
    return fail("cannot lock " + lock_path.string() + ": " + errno_text(errno));
  }
  self->first_ = true;

  sockaddr_un address;
  if (!socket_address(self->socket_path_, address)) return self;  // runs alone, just not raised
  ::unlink(self->socket_path_.c_str());                           // left by a launch that crashed
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return self;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 8) != 0) {
    ::close(fd);
    return self;
  }
  self->listen_fd_ = fd;
  return self;
}

SingleInstance::~SingleInstance() {
  if (watch_ != 0) g_source_remove(watch_);
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
    ::unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void SingleInstance::listen(Request on_request) {
  on_request_ = std::move(on_request);
  if (listen_fd_ < 0 || watch_ != 0) return;
  watch_ =
      g_unix_fd_add(listen_fd_, G_IO_IN,
                    reinterpret_cast<GUnixFDSourceFunc>(&SingleInstance::accept_request), this);
}

namespace {

// One later launch's connection: its request is everything it writes before it closes.
struct Reading {
  SingleInstance* owner;
  std::string text;
};

}  // namespace

int SingleInstance::accept_request(int fd, unsigned, void* data) {
  auto* self = static_cast<SingleInstance*>(data);
  // Every connection is one request; only the owner can reach the socket.
  for (;;) {
    int peer = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) break;
    auto* reading = new Reading{self, {}};
    g_unix_fd_add_full(G_PRIORITY_DEFAULT, peer, G_IO_IN,
                       reinterpret_cast<GUnixFDSourceFunc>(&SingleInstance::read_request), reading,
                       [](gpointer p) { delete static_cast<Reading*>(p); });
  }
  return G_SOURCE_CONTINUE;
}

int SingleInstance::read_request(int fd, unsigned, void* data) {
  auto* reading = static_cast<Reading*>(data);
  char buffer[1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      reading->text.append(buffer, static_cast<std::size_t>(n));
      if (reading->text.size() <= kMaxRequest) continue;
      ::close(fd);  // too long to be a link: dropped
      return G_SOURCE_REMOVE;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return G_SOURCE_CONTINUE;
    ::close(fd);
    // The end of the request (or a broken one, which still asks for the window).
    if (n < 0) reading->text.clear();
    if (reading->owner->on_request_) reading->owner->on_request_(reading->text);
    return G_SOURCE_REMOVE;
  }
}

bool SingleInstance::ask_first(std::string_view link) const {
  sockaddr_un address;
  if (first_ || !socket_address(socket_path_, address) || link.size() > kMaxRequest) return false;
  // The first launch may still be starting: its socket appears shortly after its lock.
  for (int attempt = 0; attempt < 20; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    std::size_t sent = 0;
    while (reached && sent < link.size()) {
      ssize_t n = ::send(fd, link.data() + sent, link.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        reached = false;
        break;
      }
      sent += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (reached) return true;
    ::usleep(100 * 1000);
  }
  return false;
}

}  // namespace velto
