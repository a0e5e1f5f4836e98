// What differs between the host's operating systems outside the window: per-user folders, how
// files are replaced and how a secret is kept at rest, the system's proxy. One implementation
// file per system (platform_posix.cpp, platform_windows.cpp); the rest of the host calls these.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velto::platform {

// The per-user application data and cache folders. Linux: $XDG_DATA_HOME/<identifier> and
// $XDG_CACHE_HOME/<identifier>. Windows: %LOCALAPPDATA%\<product name> and its "Cache" folder.
std::filesystem::path user_data_dir(const std::string& identifier, const std::string& product);
std::filesystem::path user_cache_dir(const std::string& identifier, const std::string& product);

// File name of the cookie jar inside the data folder (the Windows jar is an encrypted blob).
std::string cookie_jar_file_name();

// Writes a temporary file readable by the user alone, flushes it and renames it over the target,
// so a reader sees the old file or the new one, never a mix. Creates the folder when missing.
Result<bool> write_file_atomically(const std::filesystem::path& path, std::string_view contents);

// Seals bytes that must stay the current user's (the session cookies).
//   Windows: DPAPI for the current user; unseal fails on bytes this user did not seal here.
//   Linux: AES-256-GCM with a key kept in the desktop's secret store (the Secret Service through
//   libsecret: GNOME Keyring, KWallet's bridge), created on first use and held by this object
//   once read. Without a secret store the bytes pass as they are (the file's owner-only mode is
//   then the protection) and one line on stderr says so. unseal passes bytes that were never
//   sealed (a jar of earlier versions, or one written without a store) as they are, so the
//   reader checks them, and fails on sealed bytes it cannot open.
class Sealer {
 public:
  Sealer();
  ~Sealer();
  Sealer(const Sealer&) = delete;
  Sealer& operator=(const Sealer&) = delete;

  Result<std::string> seal(std::string_view plain);
  Result<std::string> unseal(std::string_view sealed);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The proxy the system's settings name for this URL ("" = connect directly). Windows: the user's
// WinHTTP/Internet Options settings (a fixed proxy with its bypass list); elsewhere "" (libcurl
// reads nothing itself because the engine sets the proxy explicitly).
std::string system_proxy_for(std::string_view scheme, std::string_view host);

// Makes standard output and error reach the terminal the program was started from, before it
// prints and exits. Windows: a GUI program starts without a console; unless its output is
// redirected it attaches to its parent's console. Elsewhere nothing to do.
void attach_console_output();

// The process id, for names of temporary test folders.
unsigned long process_id();

#ifdef _WIN32
// UTF-8 to the UTF-16 of the Windows API, and back.
std::wstring widen(std::string_view text);
std::string narrow(const wchar_t* text);
#endif

}  // namespace velto::platform
