// Content types of the UI build's files, worked out from the name and the first bytes.
#pragma once

#include <string_view>

namespace velto::assets {

std::string_view content_type_for(std::string_view name, std::string_view contents);

}  // namespace velto::assets
