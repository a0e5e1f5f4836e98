// The tray icon's balloon: a notification area icon that exists only while a notice shows, on a
// message-only window of its own. Clicking the balloon reports the notice; closing or timing out
// removes the icon again. (A toast would need the app registered with a Start menu shortcut and
// an AppUserModelID, which the installer does not create.)
#include <windows.h>
// windows.h first: the headers below rely on its types.
#include <shellapi.h>

#include <cwchar>

#include "desktop/notifier.hpp"
#include "platform/message_window_windows.hpp"
#include "platform/platform.hpp"

namespace velto::desktop {
namespace {

constexpr wchar_t kNoticeClass[] = L"VeltoMusicNotices";
constexpr UINT kIconMessage = WM_APP + 7;
constexpr UINT kIconId = 1;

using platform::widen;

template <std::size_t N>
void copy_into(wchar_t (&into)[N], const std::wstring& text) {
  std::wcsncpy(into, text.c_str(), N - 1);
  into[N - 1] = L'\0';
}

class BalloonNotifier final : public Notifier {
 public:
  BalloonNotifier(std::string app_name, Activate activate)
      : app_name_(widen(app_name)), activate_(std::move(activate)) {
    window_ = platform::create_message_window(kNoticeClass, &BalloonNotifier::window_proc, this);
  }

  ~BalloonNotifier() override {
    remove_icon();
    if (window_ != nullptr) ::DestroyWindow(window_);
  }

  void show(const Notice& notice) override {
    if (window_ == nullptr) return;
    NOTIFYICONDATAW data = icon_data();
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    data.uCallbackMessage = kIconMessage;
    data.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    copy_into(data.szTip, app_name_);
    copy_into(data.szInfoTitle, widen(notice.title));
    copy_into(data.szInfo, widen(notice.body.empty() ? std::string(" ") : notice.body));
    data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
    if (!icon_shown_) {
      icon_shown_ = ::Shell_NotifyIconW(NIM_ADD, &data) == TRUE;
    } else {
      ::Shell_NotifyIconW(NIM_MODIFY, &data);
    }
    current_ = notice;  // the balloon shows one notice at a time: the newest
  }

 private:
  NOTIFYICONDATAW icon_data() const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    return data;
  }

  void remove_icon() {
    if (!icon_shown_) return;
    NOTIFYICONDATAW data = icon_data();
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    icon_shown_ = false;
  }

  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<BalloonNotifier*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr || msg != kIconMessage) return ::DefWindowProcW(hwnd, msg, wp, lp);
    switch (LOWORD(lp)) {
      case NIN_BALLOONUSERCLICK:
      case WM_LBUTTONUP: {
        Notice notice = self->current_;
        self->remove_icon();
        if (!notice.open_path.empty()) self->activate_(notice);
        break;
      }
      case NIN_BALLOONTIMEOUT:
        self->remove_icon();
        break;
      default:
        break;
    }
    return 0;
  }

  std::wstring app_name_;
  Activate activate_;
  HWND window_ = nullptr;
  bool icon_shown_ = false;
  Notice current_;
};

}  // namespace

std::unique_ptr<Notifier> create_system_notifier(std::string app_name, std::string,
                                                 Notifier::Activate activate) {
  return std::make_unique<BalloonNotifier>(std::move(app_name), std::move(activate));
}

}  // namespace velto::desktop
