// The bridge's URL scope: exactly the scheme, host and port of one of the configured origins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "net/url.hpp"
#include "support/result.hpp"

namespace velto::bridge {

class AllowList {
 public:
  explicit AllowList(std::vector<net::Origin> origins) : origins_(std::move(origins)) {}

  bool allows(const net::Origin& origin) const;

  // The parsed URL when it is inside the scope; otherwise the refusal text the page gets.
  Result<net::HttpUrl> check(std::string_view url) const;

  static std::string refusal(std::string_view url);

 private:
  std::vector<net::Origin> origins_;
};

}  // namespace velto::bridge
