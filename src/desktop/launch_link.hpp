// Links that open the app: "velto://<in-app path>" (velto://tracks/42, velto://u/nova) and the
// share links the app creates on the public web origin (https://app.example/tracks/42). A link is
// accepted only when it names a path of the UI's route table; everything else is refused with a
// reason, so the caller can log it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/url.hpp"
#include "support/result.hpp"

namespace velto::desktop {

inline constexpr std::string_view kLinkScheme = "velto";
inline constexpr std::size_t kMaxLinkLength = 2048;

struct LinkRules {
  std::vector<std::string> route_patterns;  // "/tracks/:trackId": a ":" segment takes any one id
  std::optional<net::Origin> public_web_origin;
};

// The in-app path a link opens, each segment percent-encoded again after one decoding (so an id
// stays inside its own segment), or why the link is refused. The query and fragment are dropped.
Result<std::string> parse_launch_link(std::string_view link, const LinkRules& rules);

// The same, with a refusal written to standard error ("Velto Music: refused the link …").
std::optional<std::string> accepted_path(std::string_view link, const LinkRules& rules);

// The patterns of the UI's route table, from its route-paths.json (compiled in).
std::vector<std::string> built_in_route_patterns();

// The public web origin the UI build put into its entry document (its canonical link), if any.
std::optional<net::Origin> public_web_origin_of(std::string_view entry_document);

}  // namespace velto::desktop
