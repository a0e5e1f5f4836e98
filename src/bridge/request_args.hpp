// Strict decoding of the arguments that the page passes to the bridge's operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "channel/command_channel.hpp"
#include "support/result.hpp"

namespace velto::bridge {

using Header = std::pair<std::string, std::string>;

struct RequestDescription {
  std::string method;
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;  // absent: no body
  // The body's length when it follows in pieces (bridgeAppendBody) rather than with this call: a
  // large body handed over whole would hold up the window while the web view passes it on.
  std::optional<std::size_t> body_size;
  std::optional<int> max_redirections;
  std::optional<long> connect_timeout_ms;
  // Send at once and answer with the head (and a first piece of the body), in one call.
  bool send = false;
  // The page's name for the request while it is on its way, for cancelling it (1..kMaxResourceId).
  std::optional<std::uint64_t> tag;
};

// The answer to a request description that names a proxy.
inline constexpr std::string_view kProxyRefusedText =
    "The proxy option is not available: the bridge connects to the service directly.";

inline constexpr std::uint64_t kMaxResourceId = (std::uint64_t{1} << 53) - 1;
inline constexpr int kMaxRedirectionLimit = 100;
inline constexpr std::size_t kMaxHeaders = 256;
inline constexpr std::size_t kMaxHeaderBytes = 256 * 1024;
// A request body sent in pieces (each piece one call of at most channel::kMaxCallBytes).
inline constexpr std::size_t kMaxBodySize = 256 * 1024 * 1024;

bool is_token(std::string_view text);

// Header values arrive as JavaScript strings (UTF-8 here) whose characters are bytes; anything
// beyond U+00FF, and CR, LF or NUL, is refused.
std::optional<std::string> header_value_bytes(std::string_view utf8);

// Bytes to a JSON-safe string, one character per byte (how the page reads header bytes).
std::string latin1_to_utf8(std::string_view bytes);

// Takes the call's binary argument (the request body) without copying it.
Result<RequestDescription> decode_request(channel::Call& call);

struct SendArgs {
  std::uint64_t rid = 0;
  bool early_body = false;  // answer with the body bytes that came with the head
};

// {"rid": <id>, "early": <boolean, optional>}
Result<SendArgs> decode_send(const channel::Call& call);

struct AppendArgs {
  std::uint64_t rid = 0;
  std::string piece;
};

// bridgeAppendBody: {"rid": <id>, "data": <bytes>}; takes the bytes without copying them.
Result<AppendArgs> decode_append(channel::Call& call);

// {"rid": <non-negative integer>}
Result<std::uint64_t> decode_resource_id(const channel::Call& call);

// bridgeCancel: {"rid": <id>} or {"tag": <the tag given to a request opened and sent at once>}
struct CancelArgs {
  std::optional<std::uint64_t> rid;
  std::optional<std::uint64_t> tag;
};
Result<CancelArgs> decode_cancel(const channel::Call& call);

}  // namespace velto::bridge
