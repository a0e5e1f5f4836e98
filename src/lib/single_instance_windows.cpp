#include <windows.h>

#include <functional>
#include <string>

#include "lib/single_instance.hpp"

namespace velto {
namespace {

// The first launch's window, found by its class (the WebView2 shell registers it).
constexpr wchar_t kWindowClass[] = L"VeltoMusicWindow";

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
  if (mutex_ != nullptr) ::CloseHandle(static_cast<HANDLE>(mutex_));
}

// Later launches find the window themselves; the first launch has nothing to listen for.
void SingleInstance::listen(std::function<void()> bring_forward) {
  bring_forward_ = std::move(bring_forward);
}

bool SingleInstance::ask_first_forward() const {
  HWND window = ::FindWindowW(kWindowClass, nullptr);
  if (window == nullptr) return false;
  if (::IsIconic(window)) ::ShowWindow(window, SW_RESTORE);
  ::SetForegroundWindow(window);
  return true;
}

int SingleInstance::accept_request(int, unsigned, void*) {
  return 0;
}

}  // namespace velto
