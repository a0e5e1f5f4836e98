// A message-only window: the host's way on Windows to receive messages on the UI thread (tasks
// posted from other threads, a later launch's link, the notification icon's clicks).
#pragma once

#include <windows.h>

namespace velto::platform {

// Registers `class_name` with `proc` (once per process; a second call reuses the class) and
// creates a message-only window of it whose GWLP_USERDATA holds `user_data`. nullptr when the
// window cannot be created.
HWND create_message_window(const wchar_t* class_name, WNDPROC proc, void* user_data);

}  // namespace velto::platform
