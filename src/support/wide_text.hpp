// UTF-8 and the UTF-16 text of the Windows API (Windows only).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace velto {

inline std::wstring widen(std::string_view text) {
  // MultiByteToWideChar treats a source length of zero as an error, so empty text is answered
  // before the call.
  if (text.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

inline std::string narrow(const wchar_t* text) {
  if (text == nullptr || *text == 0) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  // With a source length of -1 the count includes the terminating zero: "abc" gives 4 and is cut
  // to 3. A failed call gives 0.
  out.resize(static_cast<std::size_t>(n > 0 ? n - 1 : 0));
  return out;
}

}  // namespace velto
