#include "bridge/cookie_jar.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/platform.hpp"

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
  in.close();
  auto plain = sealer_.unseal(text.str());
  auto lines = plain ? parse_jar(*plain) : std::nullopt;
  if (!lines) {
    // Kept beside the jar for a look, out of the way of the next save; the user signs in again.
    std::filesystem::path aside = path;
    aside += ".damaged";
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    std::fprintf(stderr,
                 "Velto Music: the cookie jar %s is damaged, cut short or not readable by this "
                 "user (%s); it was set aside and the jar starts empty\n",
                 path.string().c_str(), plain ? "not a jar" : plain.error().c_str());
    return LoadOutcome::kCorrupt;
  }
  for (const auto& line : *lines)
    add_line(line);
  return LoadOutcome::kLoaded;
}

Result<bool> CookieJar::save(const std::filesystem::path& path) {
  auto sealed = sealer_.seal(serialize_jar(lines()));
  if (!sealed) return fail(sealed.error());
  return platform::write_file_atomically(path, *sealed);
}

}  // namespace velto::bridge
