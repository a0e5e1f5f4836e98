#include <windows.h>

#include <functional>
#include <string>

#include "lib/single_instance.hpp"
#include "platform/message_window_windows.hpp"

namespace velto {
namespace {

// The first launch's window, found by its class (the WebView2 shell registers it).
constexpr wchar_t kWindowClass[] = L"VeltoMusicWindow";
// The first launch's message-only window that takes a later launch's link.
constexpr wchar_t kRequestClass[] = L"VeltoMusicLaunchRequests";
constexpr ULONG_PTR kLinkTag = 0x564c4e4b;  // "VLNK": marks the copied data as a launch's link

// One mutex name per data folder, in the user's own session namespace.
std::wstring mutex_name(const std::filesystem::path& data_dir) {
  std::size_t hash = std::hash<std::wstring>{}(data_dir.lexically_normal().wstring());
  return L"Local\\VeltoMusic-" + std::to_wstring(hash);
}

}  // namespace

Result<bool> prepare_data_folder(const std::filesystem::path& dir) {
  // The folder lies under %LOCALAPPDATA%, whose access list already admits only its user.
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return fail("cannot create the data folder " + dir.string() + ": " + ec.message());
  return true;
}

Result<std::unique_ptr<SingleInstance>> SingleInstance::claim(
    const std::filesystem::path& data_dir) {
  std::unique_ptr<SingleInstance> instance(new SingleInstance());
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutex_name(data_dir).c_str());
  if (mutex == nullptr) return fail("cannot claim the data folder " + data_dir.string());
  instance->first_ = ::GetLastError() != ERROR_ALREADY_EXISTS;
  instance->mutex_ = mutex;
  return instance;
}

SingleInstance::~SingleInstance() {
  if (window_ != nullptr) ::DestroyWindow(static_cast<HWND>(window_));
  if (mutex_ != nullptr) ::CloseHandle(static_cast<HANDLE>(mutex_));
}

namespace {

LRESULT CALLBACK request_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_COPYDATA) return ::DefWindowProcW(hwnd, msg, wp, lp);
  auto* request =
      reinterpret_cast<SingleInstance::Request*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
  if (request == nullptr || data == nullptr || data->dwData != kLinkTag ||
      data->cbData > SingleInstance::kMaxRequest) {
    return FALSE;
  }
  std::string link(static_cast<const char*>(data->lpData), data->cbData);
  // Answered first: the later launch waits in SendMessage until this returns.
  ::ReplyMessage(TRUE);
  (*request)(link);
  return TRUE;
}

}  // namespace

void SingleInstance::listen(Request on_request) {
  on_request_ = std::move(on_request);
  if (!first_ || window_ != nullptr) return;
  HWND window = platform::create_message_window(kRequestClass, &request_proc, &on_request_);
  if (window == nullptr) return;
  window_ = window;
}

bool SingleInstance::ask_first(std::string_view link) const {
  if (first_ || link.size() > kMaxRequest) return false;
  // The later launch was started by the user, so it may hand the foreground to the first one.
  HWND window = ::FindWindowW(kWindowClass, nullptr);
  if (window != nullptr) {
    if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
    ::SetForegroundWindow(window);
  }
  HWND requests = ::FindWindowExW(HWND_MESSAGE, nullptr, kRequestClass, nullptr);
  if (requests == nullptr) return window != nullptr;
  COPYDATASTRUCT data{};
  data.dwData = kLinkTag;
  data.cbData = static_cast<DWORD>(link.size());
  data.lpData = const_cast<char*>(link.data());
  DWORD_PTR answer = 0;
  return ::SendMessageTimeoutW(requests, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                               SMTO_ABORTIFHUNG, 5000, &answer) != 0 &&
         answer == TRUE;
}

int SingleInstance::accept_request(int, unsigned, void*) {
  return 0;
}

int SingleInstance::read_request(int, unsigned, void*) {
  return 0;
}

}  // namespace velto
