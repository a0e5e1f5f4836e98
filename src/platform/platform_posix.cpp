#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.hpp"

namespace velto::platform {
namespace {

std::string errno_text(int err) {
  return std::strerror(err);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::filesystem::path user_data_dir(const std::string& identifier, const std::string&) {
  return std::filesystem::path(g_get_user_data_dir()) / identifier;
}

std::filesystem::path user_cache_dir(const std::string& identifier, const std::string&) {
  return std::filesystem::path(g_get_user_cache_dir()) / identifier;
}

std::string cookie_jar_file_name() {
  return "cookies.txt";
}

Result<bool> write_file_atomically(const std::filesystem::path& path, std::string_view contents) {
  std::filesystem::path dir = path.parent_path();
  std::error_code ec;
  if (!dir.empty() && !std::filesystem::exists(dir, ec)) {
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail("cannot create " + dir.string() + ": " + ec.message());
    ::chmod(dir.c_str(), 0700);
  }
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    Fd out{::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)};
    if (out.fd < 0) return fail("cannot write " + temp.string() + ": " + errno_text(errno));
    if (::fchmod(out.fd, 0600) != 0) return fail("cannot restrict " + temp.string());
    const char* p = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
      ssize_t n = ::write(out.fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail("cannot write " + temp.string() + ": " + errno_text(errno));
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    if (::fsync(out.fd) != 0)
      return fail("cannot flush " + temp.string() + ": " + errno_text(errno));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    return fail("cannot replace " + path.string() + ": " + errno_text(errno));
  }
  Fd folder{::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd >= 0) ::fsync(folder.fd);
  return true;
}

Result<std::string> seal(std::string_view plain) {
  return std::string(plain);
}

Result<std::string> unseal(std::string_view sealed) {
  return std::string(sealed);
}

std::string system_proxy_for(std::string_view, std::string_view) {
  return "";
}

void attach_console_output() {}

unsigned long process_id() {
  return static_cast<unsigned long>(::getpid());
}

}  // namespace velto::platform
