// The bridge's one cookie jar: libcurl's cookie engine in a share handle, so every request
// stores and reads cookies under the share's lock, persisted to a file of the user's data folder.
#pragma once

#include <curl/curl.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "support/c_handle.hpp"
#include "support/result.hpp"

namespace velto::bridge {

using EasyHandle = CHandle<CURL, curl_easy_cleanup>;
using ShareHandle = CHandle<CURLSH, curl_share_cleanup>;

// The jar file: Netscape cookie lines between a header and a trailer that carries the number of
// lines and a checksum, so a file cut short or damaged is recognised as such. On disk that text
// is sealed for the current user where the system offers it (platform::Sealer: DPAPI on Windows,
// AES-256-GCM with a key in the desktop's secret store on Linux). A jar written in the clear
// (earlier versions, or no secret store) is read as well and sealed by the next save.
std::string serialize_jar(const std::vector<std::string>& lines);
std::optional<std::vector<std::string>> parse_jar(std::string_view text);

class CookieJar {
 public:
  enum class LoadOutcome { kLoaded, kMissing, kCorrupt };

  CookieJar();
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;
  ~CookieJar();

  // Gives an easy handle the shared jar and switches its cookie engine on.
  void attach(CURL* easy) const;

  // Reads the file into the jar. A file that cannot be unsealed or parsed is renamed to
  // "<name>.damaged", leaves the jar empty and warns on stderr.
  LoadOutcome load(const std::filesystem::path& path);
  Result<bool> save(const std::filesystem::path& path);

  std::vector<std::string> lines();
  void add_line(const std::string& line);

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user);
  static void unlock(CURL*, curl_lock_data data, void* user);

  platform::Sealer sealer_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  ShareHandle share_;
  EasyHandle jar_handle_;  // reads and writes the shared jar as a whole
};

}  // namespace velto::bridge
