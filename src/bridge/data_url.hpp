// "data:" URLs, which the bridge answers itself.
#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace velto::bridge {

struct DataUrl {
  std::string content_type;
  std::string body;
};

Result<DataUrl> decode_data_url(std::string_view url);

}  // namespace velto::bridge
