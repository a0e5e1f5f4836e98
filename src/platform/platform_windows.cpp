#include <windows.h>
// windows.h first: the headers below rely on its types.
#include <dpapi.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <winhttp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/message_window_windows.hpp"
#include "platform/platform.hpp"

namespace velto::platform {
namespace {

std::string last_error_text() {
  DWORD code = ::GetLastError();
  char* text = nullptr;
  DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string out = n ? std::string(text, n) : "error " + std::to_string(code);
  if (text) ::LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.'))
    out.pop_back();
  return out;
}

std::filesystem::path local_app_data() {
  PWSTR raw = nullptr;
  std::filesystem::path out;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &raw))) {
    out = std::filesystem::path(raw);
  } else if (const wchar_t* env = ::_wgetenv(L"LOCALAPPDATA")) {
    out = std::filesystem::path(env);
  } else {
    out = std::filesystem::temp_directory_path();
  }
  ::CoTaskMemFree(raw);
  return out;
}

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};

DATA_BLOB blob_of(std::string_view bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                   reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::string item;
  for (char c : text + ";") {
    if (c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else {
      item.push_back(c);
    }
  }
  return out;
}

// One entry of the bypass list: "<local>" (a name without dots), or a host pattern where "*"
// stands for any text.
bool bypass_matches(const std::string& pattern, const std::string& host) {
  if (pattern == "<local>") return host.find('.') == std::string::npos && host.front() != '[';
  std::size_t star = pattern.find('*');
  if (star == std::string::npos) return pattern == host;
  std::string head = pattern.substr(0, star);
  std::string tail = pattern.substr(pattern.rfind('*') + 1);
  return host.size() >= head.size() + tail.size() && host.starts_with(head) && host.ends_with(tail);
}

bool is_loopback(const std::string& host) {
  return host == "localhost" || host.starts_with("127.") || host == "[::1]" ||
         host.ends_with(".localhost");
}

}  // namespace

std::wstring widen(std::string_view text) {
  if (text.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string narrow(const wchar_t* text) {
  if (text == nullptr || *text == 0) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n > 0 ? n - 1 : 0));
  return out;
}

std::filesystem::path user_data_dir(const std::string&, const std::string& product) {
  return local_app_data() / product;
}

std::filesystem::path user_cache_dir(const std::string&, const std::string& product) {
  return local_app_data() / product / "Cache";
}

std::string cookie_jar_file_name() {
  return "cookies.dat";
}

Result<bool> write_file_atomically(const std::filesystem::path& path, std::string_view contents) {
  std::filesystem::path dir = path.parent_path();
  std::error_code ec;
  if (!dir.empty()) {
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail("cannot create " + dir.string() + ": " + ec.message());
  }
  std::filesystem::path temp = path;
  temp += L".tmp";
  {
    Handle out{::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (out.h == INVALID_HANDLE_VALUE)
      return fail("cannot write " + temp.string() + ": " + last_error_text());
    const char* p = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
      DWORD written = 0;
      if (!::WriteFile(out.h, p, chunk, &written, nullptr) || written == 0)
        return fail("cannot write " + temp.string() + ": " + last_error_text());
      p += written;
      left -= written;
    }
    if (!::FlushFileBuffers(out.h))
      return fail("cannot flush " + temp.string() + ": " + last_error_text());
  }
  if (!::MoveFileExW(temp.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return fail("cannot replace " + path.string() + ": " + last_error_text());
  }
  return true;
}

struct Sealer::State {};

Sealer::Sealer() = default;
Sealer::~Sealer() = default;

Result<std::string> Sealer::seal(std::string_view plain) {
  DATA_BLOB in = blob_of(plain);
  DATA_BLOB out{};
  if (!::CryptProtectData(&in, L"Velto Music", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out)) {
    return fail("cannot encrypt: " + last_error_text());
  }
  std::string sealed(reinterpret_cast<const char*>(out.pbData), out.cbData);
  ::LocalFree(out.pbData);
  return sealed;
}

Result<std::string> Sealer::unseal(std::string_view sealed) {
  DATA_BLOB in = blob_of(sealed);
  DATA_BLOB out{};
  if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out)) {
    return fail("cannot decrypt: " + last_error_text());
  }
  std::string plain(reinterpret_cast<const char*>(out.pbData), out.cbData);
  ::SecureZeroMemory(out.pbData, out.cbData);
  ::LocalFree(out.pbData);
  return plain;
}

std::string system_proxy_for(std::string_view scheme, std::string_view host_view) {
  std::string host = lower(host_view);
  if (is_loopback(host)) return "";
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG ie{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&ie)) return "";
  std::string proxies = narrow(ie.lpszProxy);
  std::string bypass = lower(narrow(ie.lpszProxyBypass));
  for (LPWSTR s : {ie.lpszProxy, ie.lpszProxyBypass, ie.lpszAutoConfigUrl})
    if (s) ::GlobalFree(s);

  for (const auto& pattern : split_list(bypass))
    if (bypass_matches(pattern, host)) return "";
  // "host:port" for every scheme, or "http=host:port;https=host:port".
  std::string chosen;
  for (const auto& entry : split_list(proxies)) {
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos) {
      if (chosen.empty()) chosen = entry;
    } else if (lower(entry.substr(0, eq)) == scheme) {
      chosen = entry.substr(eq + 1);
      break;
    }
  }
  if (chosen.empty()) return "";
  return chosen.find("://") == std::string::npos ? "http://" + chosen : chosen;
}

void attach_console_output() {
  // Redirected to a file or a pipe: the C runtime already writes there.
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE && ::GetFileType(out) != FILE_TYPE_UNKNOWN) {
    return;
  }
  if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from the desktop: no one reads
  (void)std::freopen("CONOUT$", "w", stdout);
  (void)std::freopen("CONOUT$", "w", stderr);
}

unsigned long process_id() {
  return ::GetCurrentProcessId();
}

HWND create_message_window(const wchar_t* class_name, WNDPROC proc, void* user_data) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = proc;
  cls.hInstance = instance;
  cls.lpszClassName = class_name;
  ::RegisterClassExW(&cls);
  HWND window = ::CreateWindowExW(0, class_name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  instance, nullptr);
  if (window != nullptr)
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(user_data));
  return window;
}

}  // namespace velto::platform
