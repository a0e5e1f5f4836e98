// Small text rules of HTTP shared by the host: case-insensitive names and reason phrases.
#pragma once

#include <string_view>

namespace velto::net {

// ASCII case-insensitive equality, as header names and schemes compare.
bool iequals(std::string_view a, std::string_view b);

// True when text begins with prefix, compared without regard to ASCII case.
bool istarts_with(std::string_view text, std::string_view prefix);

// The usual reason phrase of a status code; empty for a code without one.
std::string_view reason_phrase(int status);

}  // namespace velto::net
