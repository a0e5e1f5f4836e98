/*
 * Splits a "data:" URL at its first comma into a media type and a body, and returns both or an
 * error. The fragment is cut off first, then the body is percent-decoded, and only then decoded as
 * base64 if the media type ends in that marker. The order matters, since base64 characters may
 * themselves be percent-encoded.
 */
#include "bridge/data_url.hpp"

#include <algorithm>
#include <cctype>

#include "assets/asset_store.hpp"

namespace velto::bridge {
namespace {

std::string trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (!s.empty() && blank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && blank(s.back()))
    s.remove_suffix(1);
  return std::string(s);
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Forgiving base64 as browsers decode data URLs: blanks ignored, padding optional.
Result<std::string> decode_base64(std::string_view text) {
  std::string clean;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') continue;
    clean.push_back(c);
  }
  // Padding is dropped only when it completes a group of four; any other '=' stays and fails the
  // alphabet check below. "SGk=" becomes "SGk", whose 18 bits give two bytes, and the last 2 bits
  // are discarded.
  if (clean.size() % 4 == 0 && clean.ends_with("==")) {
    clean.resize(clean.size() - 2);
  } else if (clean.size() % 4 == 0 && clean.ends_with("=")) {
    clean.pop_back();
  }
  // A single leftover character carries 6 bits, too few for a byte.
  if (clean.size() % 4 == 1) return fail("invalid base64 in data url");
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : clean) {
    int v = base64_value(c);
    if (v < 0) return fail("invalid base64 in data url");
    // Old bits may run off the top of the unsigned buffer; fewer than 8 are still pending between
    // rounds. "AAEC" has the values 0, 0, 4, 2 and yields the bytes 0, 1, 2.
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  return out;
}

}  // namespace

Result<DataUrl> decode_data_url(std::string_view url) {
  if (url.size() < 5) return fail("invalid data url");
  std::string scheme(url.substr(0, 5));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme != "data:") return fail("invalid data url");
  std::string_view rest = url.substr(5);
  rest = rest.substr(0, rest.find('#'));
  std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return fail("invalid data url: no comma");

  std::string meta = trim(rest.substr(0, comma));
  auto decoded = assets::percent_decode(rest.substr(comma + 1));
  if (!decoded) return fail("invalid data url: malformed percent-encoding");

  bool base64 = false;
  std::string lower = meta;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Lowercasing keeps the length, so an offset found in the lowered copy also fits meta, which
  // keeps its original case. Only the last parameter counts as the base64 marker.
  std::size_t semi = lower.rfind(';');
  if (semi != std::string::npos && trim(std::string_view(lower).substr(semi + 1)) == "base64") {
    base64 = true;
    meta = trim(std::string_view(meta).substr(0, semi));
  }
  DataUrl out;
  out.content_type = meta;
  if (out.content_type.empty()) {
    out.content_type = "text/plain;charset=US-ASCII";
  } else if (out.content_type.front() == ';') {
    // Parameters without a type get the default one: ";charset=utf-8" becomes
    // "text/plain;charset=utf-8".
    out.content_type.insert(0, "text/plain");
  }
  // trim() cleans only the ends, so a line break could still sit inside the type.
  for (char c : out.content_type) {
    if (c == '\r' || c == '\n' || c == '\0') return fail("invalid data url: bad media type");
  }
  if (base64) {
    auto bytes = decode_base64(*decoded);
    if (!bytes) return Error{bytes.error()};
    out.body = std::move(*bytes);
  } else {
    out.body = std::move(*decoded);
  }
  return out;
}

}  // namespace velto::bridge
