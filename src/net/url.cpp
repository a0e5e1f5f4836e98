/*
 * Splits an http or https URL into origin and path, refusing doubtful input at the first problem.
 * parse_http_url checks the characters first, then cuts off scheme, authority and tail in that
 * order, and hands the host to parse_host, which treats bracketed IPv6, dotted quads and names
 * differently. parse_origin runs the same parser and then demands that nothing but the origin was
 * given. Since hosts and schemes come out lower-cased and ports filled in, two origins can be
 * compared field by field.
 */
#include "net/url.hpp"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>

namespace velto::net {
namespace {

constexpr std::size_t kMaxUrlLength = 64 * 1024;
constexpr std::size_t kMaxHostLength = 253;

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// False for empty text, so a caller may convert a match to a number once it has limited the
// length.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

std::optional<std::string> canonical_ipv6(std::string_view literal) {
  if (literal.empty() || literal.size() > 45) return std::nullopt;
  // Lets through only what an address can consist of, so a zone suffix such as "%eth0" is refused
  // before inet_pton sees it.
  for (char c : literal) {
    if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'))
      return std::nullopt;
  }
  std::string text(literal);
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return std::nullopt;
  std::array<char, INET6_ADDRSTRLEN> out{};
  // Going to bytes and back gives different spellings one form: "0:0:0:0:0:0:0:1" and "::1" both
  // become "[::1]".
  if (inet_ntop(AF_INET6, bytes.data(), out.data(), out.size()) == nullptr) return std::nullopt;
  return "[" + std::string(out.data()) + "]";
}

// A dotted quad written the plain way: four decimal parts 0..255 without leading zeros.
bool is_plain_ipv4(std::string_view host) {
  int parts = 0;
  std::size_t start = 0;
  while (start <= host.size()) {
    std::size_t dot = host.find('.', start);
    std::string_view part = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // An empty part fails here, which covers doubled and trailing dots. At most three digits also
    // keeps std::stoi within range.
    if (!all_digits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    if (std::stoi(std::string(part)) > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts == 4;
}

std::optional<std::string> parse_host(std::string_view raw) {
  if (raw.empty() || raw.size() > kMaxHostLength) return std::nullopt;
  if (raw.front() == '[') {
    if (raw.back() != ']') return std::nullopt;
    return canonical_ipv6(raw.substr(1, raw.size() - 2));
  }
  std::string host;
  host.reserve(raw.size());
  for (char c : raw) {
    char l = lower(c);
    bool ok = (l >= 'a' && l <= 'z') || is_digit(l) || l == '-' || l == '.';
    if (!ok) return std::nullopt;
    host.push_back(l);
  }
  // Rules out an empty first or inner label. It also means that removing one trailing dot below
  // cannot leave the name empty.
  if (host.front() == '.' || host.find("..") != std::string::npos) return std::nullopt;
  // A name whose last label is numeric would be read as an IPv4 address in some other form
  // (octal, hex, shortened); only the plain dotted quad is accepted.
  std::string_view trimmed = host;
  // The dot is dropped only to find the last label; the quad check still gets the whole host. So
  // "a.example." passes as a name, but "1.2.3.4." is refused: its last label is 4, and
  // is_plain_ipv4 then meets an empty fifth part.
  if (trimmed.back() == '.') trimmed.remove_suffix(1);
  std::size_t last_dot = trimmed.rfind('.');
  std::string_view last_label =
      last_dot == std::string_view::npos ? trimmed : trimmed.substr(last_dot + 1);
  // Read as a number: all decimal digits, or "0x" followed by hexadecimal digits (or nothing).
  auto hex_digit = [](char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); };
  // The host is already lower case, so "0X" and A to F need no case of their own. For "127.1" the
  // last label "1" is numeric, but there are two parts instead of four, so the host is refused.
  bool numeric_tail =
      !last_label.empty() && (std::all_of(last_label.begin(), last_label.end(), is_digit) ||
                              (last_label.starts_with("0x") &&
                               std::all_of(last_label.begin() + 2, last_label.end(), hex_digit)));
  if (numeric_tail && !is_plain_ipv4(host)) return std::nullopt;
  return host;
}

}  // namespace

// Expects the scheme in lower case; 0 stands for a scheme without a known default.
std::uint16_t default_port(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  return 0;
}

std::string Origin::serialize() const {
  std::string out = scheme + "://" + host;
  if (port != default_port(scheme)) out += ":" + std::to_string(port);
  return out;
}

std::optional<std::string> scheme_of(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = lower(url[i]);
    // The first character must be a letter; digits and "+", "-", "." may only follow. Text such as
    // "localhost:8080" therefore yields "localhost", and it is up to the caller to check which
    // scheme came back.
    bool ok =
        (c >= 'a' && c <= 'z') || (i > 0 && (is_digit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::nullopt;
    scheme.push_back(c);
  }
  return scheme;
}

Result<HttpUrl> parse_http_url(std::string_view url) {
  if (url.empty() || url.size() > kMaxUrlLength) return fail("url has an unusable length");
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return fail("url contains a control, space or non-ASCII character");
    if (c == '\\') return fail("url contains a backslash");
  }
  auto scheme = scheme_of(url);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return fail("url is not http or https");
  // Lower-casing keeps the length, so the size of the returned scheme also measures the original
  // text; the extra 1 skips the colon.
  std::string_view rest = url.substr(scheme->size() + 1);
  if (rest.substr(0, 2) != "//") return fail("url has no authority");
  rest.remove_prefix(2);

  std::size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  // Looks at the authority only, so an "@" in the path or query remains allowed.
  if (authority.find('@') != std::string_view::npos) return fail("url carries user info");

  std::string_view host_part = authority;
  std::string_view port_part;
  bool has_port = false;
  // A bracketed literal has colons of its own, so the port is looked for only after the closing
  // bracket.
  if (!authority.empty() && authority.front() == '[') {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return fail("url has an unclosed IPv6 literal");
    host_part = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return fail("url has characters after the IPv6 literal");
      port_part = after.substr(1);
      has_port = true;
    }
  } else if (std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    // Splits at the first colon; with "a:1:2" the port part becomes "1:2", which fails the digit
    // check below.
    host_part = authority.substr(0, colon);
    port_part = authority.substr(colon + 1);
    has_port = true;
  }

  auto host = parse_host(host_part);
  if (!host) return fail("url has an invalid host");

  std::uint16_t port = default_port(*scheme);
  if (has_port && !port_part.empty()) {
    if (!all_digits(port_part) || port_part.size() > 5) return fail("url has an invalid port");
    unsigned long value = std::stoul(std::string(port_part));
    if (value > 65535) return fail("url has an invalid port");
    port = static_cast<std::uint16_t>(value);
  }

  // Drops the fragment and makes sure of a leading slash: an empty tail gives "/", and "?q=1#top"
  // gives "/?q=1".
  std::string path(tail.substr(0, tail.find('#')));
  if (path.empty() || path.front() != '/') path.insert(0, "/");
  return HttpUrl{Origin{std::move(*scheme), std::move(*host), port}, std::move(path)};
}

Result<Origin> parse_origin(std::string_view text) {
  auto url = parse_http_url(text);
  if (!url) return fail("invalid origin \"" + std::string(text) + "\": " + url.error());
  if (url->path_and_query != "/" || text.find('?') != std::string_view::npos ||
      text.find('#') != std::string_view::npos) {
    return fail("invalid origin \"" + std::string(text) + "\": an origin has no path");
  }
  return url->origin;
}

}  // namespace velto::net
