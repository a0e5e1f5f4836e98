// Strict parsing of absolute http and https URLs, used wherever a URL decides where bytes go.
//
// The parser refuses anything ambiguous instead of guessing: user info, backslashes, control
// and non-ASCII characters, percent-encoded or otherwise unusual host names, numeric hosts that
// are not a plain dotted quad. Scheme and host are lower-cased, an explicit default port is the
// same as none, IPv6 literals are put into their canonical form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velto::net {

struct Origin {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case; IPv6 literals in canonical form with brackets
  std::uint16_t port = 0;

  // "scheme://host" plus ":port" when the port is not the scheme's default.
  std::string serialize() const;
  bool operator==(const Origin&) const = default;
};

struct HttpUrl {
  Origin origin;
  std::string path_and_query;  // begins with "/"; the fragment is dropped

  std::string href() const { return origin.serialize() + path_and_query; }
};

std::uint16_t default_port(std::string_view scheme);

// The URL's scheme in lower case, when the text starts with a syntactically valid one.
std::optional<std::string> scheme_of(std::string_view url);

Result<HttpUrl> parse_http_url(std::string_view url);

// An origin setting: "scheme://host[:port]" with an optional trailing "/".
Result<Origin> parse_origin(std::string_view text);

}  // namespace velto::net
