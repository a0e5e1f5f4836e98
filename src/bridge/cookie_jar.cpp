#include "bridge/cookie_jar.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace velto::bridge {
namespace {

constexpr std::string_view kHeader = "# Netscape HTTP Cookie File";
constexpr std::string_view kNote = "# Velto Music cookie jar, written by the host. Do not edit.";
constexpr std::string_view kTrailer = "# end of jar ";

std::uint64_t checksum(const std::vector<std::string>& lines) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const auto& line : lines) {
    for (char c : line) {
      h ^= static_cast<unsigned char>(c);
      h *= 0x100000001b3ULL;
    }
    h ^= '\n';
    h *= 0x100000001b3ULL;
  }
  return h;
}

bool is_cookie_line(std::string_view line) {
  if (line.starts_with("#HttpOnly_")) line.remove_prefix(10);
  if (line.empty() || line.front() == '#') return false;
  int tabs = 0;
  for (char c : line) {
    if (c == '\t') ++tabs;
    if (c == '\r' || c == '\0') return false;
  }
  return tabs == 6;
}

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

std::string serialize_jar(const std::vector<std::string>& lines) {
  std::string out;
  out.append(kHeader).append("\n").append(kNote).append("\n\n");
  for (const auto& line : lines)
    out.append(line).append("\n");
  char trailer[64];
  std::snprintf(trailer, sizeof trailer, "%zu %016" PRIx64, lines.size(), checksum(lines));
  out.append(kTrailer).append(trailer).append("\n");
  return out;
}

std::optional<std::vector<std::string>> parse_jar(std::string_view text) {
  if (!text.starts_with(kHeader)) return std::nullopt;
  std::vector<std::string> lines;
  std::optional<std::string> trailer;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) return std::nullopt;  // every line ends with a newline
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (trailer) return std::nullopt;  // nothing may follow the trailer
    if (line.starts_with(kTrailer)) {
      trailer = std::string(line.substr(kTrailer.size()));
    } else if (is_cookie_line(line)) {
      lines.emplace_back(line);
    } else if (!line.empty() && line.front() != '#') {
      return std::nullopt;
    }
  }
  if (!trailer) return std::nullopt;
  char expected[64];
  std::snprintf(expected, sizeof expected, "%zu %016" PRIx64, lines.size(), checksum(lines));
  if (*trailer != expected) return std::nullopt;
  return lines;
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

CookieJar::CookieJar() : share_(curl_share_init()), jar_handle_(curl_easy_init()) {
  CURLSH* share = share_.get();
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &CookieJar::lock);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &CookieJar::unlock);
  curl_share_setopt(share, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_PSL);
  attach(jar_handle_.get());
}

CookieJar::~CookieJar() {
  // The jar's handle must let go of the share before the share goes.
  jar_handle_.reset();
}

void CookieJar::lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<CookieJar*>(user)->locks_[static_cast<std::size_t>(data)].lock();
}

void CookieJar::unlock(CURL*, curl_lock_data data, void* user) {
  static_cast<CookieJar*>(user)->locks_[static_cast<std::size_t>(data)].unlock();
}

void CookieJar::attach(CURL* easy) const {
  curl_easy_setopt(easy, CURLOPT_SHARE, share_.get());
  curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
}

std::vector<std::string> CookieJar::lines() {
  std::vector<std::string> out;
  curl_slist* list = nullptr;
  if (curl_easy_getinfo(jar_handle_.get(), CURLINFO_COOKIELIST, &list) != CURLE_OK) return out;
  for (curl_slist* item = list; item != nullptr; item = item->next)
    out.emplace_back(item->data);
  curl_slist_free_all(list);
  return out;
}

void CookieJar::add_line(const std::string& line) {
  curl_easy_setopt(jar_handle_.get(), CURLOPT_COOKIELIST, line.c_str());
}

CookieJar::LoadOutcome CookieJar::load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return LoadOutcome::kMissing;
  std::stringstream text;
  text << in.rdbuf();
  auto lines = parse_jar(text.str());
  if (!lines) {
    std::fprintf(stderr,
                 "Velto Music: the cookie jar %s is damaged or cut short; starting with an empty "
                 "jar\n",
                 path.c_str());
    return LoadOutcome::kCorrupt;
  }
  for (const auto& line : *lines)
    add_line(line);
  return LoadOutcome::kLoaded;
}

Result<bool> CookieJar::save(const std::filesystem::path& path) {
  return write_file_atomically(path, serialize_jar(lines()));
}

}  // namespace velto::bridge
