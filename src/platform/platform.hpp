// What differs between the host's operating systems outside the window: per-user folders, how
// files are replaced and how a secret is kept at rest, the system's proxy. One implementation
// file per system (platform_posix.cpp, platform_windows.cpp); the rest of the host calls these.
#pragma once

#include <filesystem>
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

// Seals bytes that must stay the current user's (the session cookies). Windows: DPAPI for the
// current user. Elsewhere the file's owner-only mode is the protection and the bytes pass as they
// are. unseal fails on bytes that were not sealed by this user on this machine.
Result<std::string> seal(std::string_view plain);
Result<std::string> unseal(std::string_view sealed);

// The proxy the system's settings name for this URL ("" = connect directly). Windows: the user's
// WinHTTP/Internet Options settings (a fixed proxy with its bypass list); elsewhere "" (libcurl
// reads nothing itself because the engine sets the proxy explicitly).
std::string system_proxy_for(std::string_view scheme, std::string_view host);

// The process id, for names of temporary test folders.
unsigned long process_id();

#ifdef _WIN32
// UTF-8 to the UTF-16 of the Windows API, and back.
std::wstring widen(std::string_view text);
std::string narrow(const wchar_t* text);
#endif

}  // namespace velto::platform
