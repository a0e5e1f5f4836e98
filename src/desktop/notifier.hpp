// System notifications for the page's message announcements. The page decides when one is due;
// the notifier only shows it and reports a click. Linux: the desktop's notification service
// (org.freedesktop.Notifications over the session bus, through GDBus). Windows: the tray
// icon's balloon.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "support/result.hpp"

namespace velto::desktop {

struct Notice {
  std::string tag;  // one notice per tag on screen: a newer one replaces the older
  std::string title;
  std::string body;
  std::string open_path;  // the in-app path a click opens
};

class Notifier {
 public:
  // Runs on the main loop when the user clicks a notice.
  using Activate = std::function<void(const Notice& notice)>;
  virtual ~Notifier() = default;
  virtual void show(const Notice& notice) = 0;
};

// The system's notifier for this platform. app_name names the app in the notification centre;
// desktop_entry is the app's desktop entry (Linux) without ".desktop".
std::unique_ptr<Notifier> create_system_notifier(std::string app_name, std::string desktop_entry,
                                                 Notifier::Activate activate);

// Checks a notice the page asked for: a tag of id characters and a title; title and body are cut
// to what a notification shows. The path is checked by whoever opens it.
Result<Notice> notice_from_page(const std::string& tag, const std::string& title,
                                const std::string& body, const std::string& open_path);

}  // namespace velto::desktop
