#include "bridge/allow_list.hpp"

#include <algorithm>

namespace velto::bridge {

bool AllowList::allows(const net::Origin& origin) const {
  return std::find(origins_.begin(), origins_.end(), origin) != origins_.end();
}

std::string AllowList::refusal(std::string_view url) {
  return "url not allowed on the configured scope: " + std::string(url);
}

Result<net::HttpUrl> AllowList::check(std::string_view url) const {
  auto parsed = net::parse_http_url(url);
  if (!parsed || !allows(parsed->origin)) return fail(refusal(url));
  return parsed;
}

}  // namespace velto::bridge
