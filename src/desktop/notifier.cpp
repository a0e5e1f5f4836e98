/*
 * Turns what the page asks to announce into a Notice or an error. A bad tag, a missing title or a
 * path without a leading slash refuses the request, while a long title or body is only shortened.
 */
#include "desktop/notifier.hpp"

namespace velto::desktop {
namespace {

constexpr std::size_t kMaxTag = 128;
constexpr std::size_t kMaxTitle = 120;
constexpr std::size_t kMaxBody = 240;

// Cuts UTF-8 text to at most `limit` bytes without splitting a character, with "…" when cut;
// control characters become spaces.
std::string shorten(const std::string& text, std::size_t limit) {
  std::string out;
  for (char c : text)
    out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c);
  if (out.size() <= limit) return out;
  // The ellipsis takes three bytes, so a 120-byte title keeps at most 117. If byte 117 is a
  // continuation byte, end steps back to that character's first byte and the resize drops the
  // character whole.
  std::size_t end = limit - 3;
  while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xc0) == 0x80)
    --end;
  out.resize(end);
  return out + "\xe2\x80\xa6";
}

}  // namespace

Result<Notice> notice_from_page(const std::string& tag, const std::string& title,
                                const std::string& body, const std::string& open_path) {
  if (tag.empty() || tag.size() > kMaxTag) return fail("invalid notice tag");
  for (char c : tag) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.' || c == ':';
    if (!ok) return fail("invalid notice tag");
  }
  if (title.empty()) return fail("a notice needs a title");
  if (!open_path.starts_with('/')) return fail("a notice opens an in-app path");
  return Notice{tag, shorten(title, kMaxTitle), shorten(body, kMaxBody), open_path};
}

}  // namespace velto::desktop
