/*
 * Turns a link into an in-app path or refuses it with a reason. The parser checks length and
 * characters, takes the path from an app link or from a web link on the public origin, decodes the
 * segments once, matches them against the route patterns and encodes them again. The patterns come
 * from the compiled-in route table and the public origin from the canonical link of an HTML
 * document; the caller passes both in as LinkRules. A wrapper logs refusals for callers that just
 * need the path.
 */
#include "desktop/launch_link.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "assets/asset_store.hpp"
#include "net/http_text.hpp"

namespace velto::desktop {

// route-paths.json of the UI, compiled in at build time (see CMakeLists.txt).
extern const std::string_view kRoutePathsJson;

namespace {

bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    // Continuation bytes, 0xc0, 0xc1 and 0xf5 upwards cannot start a character, so they get length
    // 0.
    std::size_t length = c < 0x80                ? 1
                         : c >= 0xc2 && c < 0xe0 ? 2
                         : c >= 0xe0 && c < 0xf0 ? 3
                         : c >= 0xf0 && c < 0xf5 ? 4
                                                 : 0;
    // The bounds test must precede the loop: a lone 0xc3 at the end wants 2 bytes and would
    // otherwise be read past the view.
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Bytes outside the unreserved set become upper-case escapes: "ñ" is C3 B1 and gives %C3%B1. The
// percent sign is escaped too, so a decoded "%2e" leaves as "%252e".
std::string encode_segment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : segment) {
    // Unsigned, because a byte above 0x7f in a signed char would make kHex[c >> 4] a negative
    // index.
    auto c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xf]);
    }
  }
  return out;
}

// The returned views point into path, which must outlive them. "/tracks/42" gives "tracks" and
// "42", "/a/" gives "a" and an empty segment, and "/" gives one empty segment, which is why
// callers treat the root separately.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 1;  // after the leading "/"
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    segments.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return segments;
}

bool matches(std::string_view pattern, const std::vector<std::string>& segments) {
  if (pattern == "/") return segments.empty();
  std::vector<std::string_view> parts = split_path(pattern);
  // A ":" part stands for exactly one segment, so the counts must agree. Other parts are compared
  // byte by byte, so "Tracks" does not match "tracks".
  if (parts.size() != segments.size()) return false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!parts[i].starts_with(':') && parts[i] != segments[i]) return false;
  }
  return true;
}

}  // namespace

Result<std::string> parse_launch_link(std::string_view link, const LinkRules& rules) {
  if (link.size() > kMaxLinkLength) return fail("the link is too long");
  for (char c : link) {
    auto u = static_cast<unsigned char>(c);
    // Text beyond ASCII must arrive percent-encoded, so "%C3%B1" passes here and the same two raw
    // bytes do not.
    if (u <= 0x20 || u == 0x7f || u >= 0x80 || c == '\\')
      return fail("the link has characters a link cannot have");
  }
  std::string_view path;
  std::string scheme_prefix = std::string(kLinkScheme) + "://";
  if (net::istarts_with(link, scheme_prefix)) {
    // velto://tracks/42: everything after the two slashes is the in-app path.
    path = link.substr(scheme_prefix.size() - 1);
  } else if (net::istarts_with(link, "https://") || net::istarts_with(link, "http://")) {
    if (!rules.public_web_origin) return fail("no public web origin is configured");
    auto url = net::parse_http_url(link);
    if (!url) return fail("not a valid web link: " + url.error());
    if (!(url->origin == *rules.public_web_origin))
      return fail("the link's host is not " + rules.public_web_origin->serialize());
    // The parser keeps the path as written; the authority part must not hide anything.
    std::string_view rest = link.substr(link.find("//") + 2);
    // Without a slash, find returns npos; min lowers that to the size, so substr yields an empty
    // path instead of throwing.
    path = rest.substr(std::min(rest.find('/'), rest.size()));
    if (path.empty()) path = "/";
  } else {
    return fail("not a velto:// link or a share link of the app");
  }
  path = path.substr(0, path.find_first_of("?#"));
  // Drops one trailing slash but keeps the root. A second one leaves an empty segment, which is
  // refused below.
  if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);

  std::vector<std::string> segments;
  if (path != "/") {
    for (std::string_view raw : split_path(path)) {
      if (raw.empty()) return fail("the link's path has an empty segment");
      if (raw == "." || raw == "..") return fail("the link's path has a dot segment");
      auto decoded = assets::percent_decode(raw);  // once: "%252e" stays "%2e"
      if (!decoded) return fail("the link's path has a broken percent escape");
      // Repeated on the decoded text because escapes hide these from the raw checks: "%2e%2e"
      // becomes ".." and "a%2fb" gains a slash.
      if (*decoded == "." || *decoded == ".." || decoded->find_first_of("/\\") != std::string::npos)
        return fail("the link's path hides a separator or a dot segment");
      for (char c : *decoded) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return fail("the link's path has control characters");
      }
      if (!valid_utf8(*decoded)) return fail("the link's path is not UTF-8");
      segments.push_back(std::move(*decoded));
    }
  }
  bool known = false;
  for (const auto& pattern : rules.route_patterns) {
    if (matches(pattern, segments)) {
      known = true;
      break;
    }
  }
  if (!known) return fail("no page of the app has the path " + std::string(path));
  std::string out;
  for (const auto& segment : segments)
    out += "/" + encode_segment(segment);
  return out.empty() ? std::string("/") : out;
}

std::optional<std::string> accepted_path(std::string_view link, const LinkRules& rules) {
  auto path = parse_launch_link(link, rules);
  if (path) return std::move(*path);
  // A copy, since %s needs a terminated string and a view does not promise one; the cut at 200
  // keeps an overlong link from filling the log.
  std::string shown(link.substr(0, 200));
  std::fprintf(stderr, "Velto Music: refused the link %s: %s\n", shown.c_str(),
               path.error().c_str());
  return std::nullopt;
}

std::vector<std::string> built_in_route_patterns() {
  std::vector<std::string> patterns;
  // The last argument makes a parse error return a discarded value instead of throwing. That is
  // not an object, so the list stays empty, and with no patterns parse_launch_link refuses even
  // the root.
  auto table = nlohmann::json::parse(kRoutePathsJson, nullptr, false);
  if (!table.is_object()) return patterns;
  for (const auto& [key, value] : table.items()) {
    if (value.is_string()) patterns.push_back(value.get<std::string>());
  }
  return patterns;
}

std::optional<net::Origin> public_web_origin_of(std::string_view document) {
  static constexpr std::string_view kMarker = "rel=\"canonical\"";
  std::size_t marker = document.find(kMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  // Searching backwards from the marker finds the start of the canonical tag itself, so the href
  // of an earlier link, such as an icon, is not taken. The tag then runs to the next ">", so href
  // may stand before or after rel.
  std::size_t start = document.rfind("<link", marker);
  std::size_t end = document.find('>', marker);
  if (start == std::string_view::npos || end == std::string_view::npos) return std::nullopt;
  std::string_view tag = document.substr(start, end - start);
  std::size_t href = tag.find("href=\"");
  if (href == std::string_view::npos) return std::nullopt;
  std::string_view value = tag.substr(href + 6);
  value = value.substr(0, value.find('"'));
  auto origin = net::parse_origin(value);
  if (!origin) return std::nullopt;
  return *origin;
}

}  // namespace velto::desktop
