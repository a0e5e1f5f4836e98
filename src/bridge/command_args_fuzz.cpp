// Fuzz target for everything that decodes what the page sends: the call frame, the bridge's
// arguments, URLs (scope check, data URLs) and percent-decoding.
// Input: one byte choosing the operation, then the frame.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "assets/asset_store.hpp"
#include "bridge/allow_list.hpp"
#include "bridge/data_url.hpp"
#include "bridge/request_args.hpp"
#include "channel/bridge_operations.hpp"
#include "channel/command_channel.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velto;
  if (size < 1) return 0;
  static const bridge::AllowList scope({*net::parse_origin("https://api.veltomusic.com"),
                                        *net::parse_origin("http://127.0.0.1:8787")});
  std::string_view input(reinterpret_cast<const char*>(data), size);
  constexpr std::size_t kOperations = std::size(channel::bridge_ops::kAll);
  std::string_view op = channel::bridge_ops::kAll[data[0] % kOperations];
  auto call = channel::decode_frame(op, "fuzz-document", input.substr(1));
  if (call) {
    if (op == channel::bridge_ops::kOpen) {
      if (auto request = bridge::decode_request(*call)) {
        if (net::scheme_of(request->url) == "data") {
          (void)bridge::decode_data_url(request->url);
        } else {
          (void)scope.check(request->url);
        }
      }
    } else if (op == channel::bridge_ops::kAppendBody) {
      (void)bridge::decode_append(*call);
    } else {
      (void)bridge::decode_resource_id(*call);
    }
  }
  std::string_view text = input.substr(1);
  (void)net::parse_http_url(text);
  (void)bridge::decode_data_url(text);
  (void)assets::percent_decode(text);
  (void)bridge::header_value_bytes(text);
  return 0;
}
