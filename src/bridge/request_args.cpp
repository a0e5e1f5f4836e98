/*
 * Turns the loosely typed JSON of a page's call into checked C++ structures, or into an error
 * text. The decoders pick their fields out of call.args one at a time, and integers go through one
 * helper that keeps a missing value apart from zero. An optional field that is null counts as
 * missing. Bytes travel outside the JSON, in call.bytes, and decode_request and decode_append move
 * them out, so a call with a body cannot be decoded twice. Header text crosses between UTF-8 and
 * single bytes through a pair of converters.
 */
#include "bridge/request_args.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace velto::bridge {
namespace {

Error malformed(const std::string& what) {
  return fail("malformed arguments: " + what);
}

// The result has two layers: an error for a bad value, and an empty optional for a missing or null
// one. Callers test the result first, then *result for presence, and read the number with
// **result.
Result<std::optional<std::int64_t>> optional_integer(const nlohmann::json& args, const char* name,
                                                     std::int64_t min, std::int64_t max) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::optional<std::int64_t>{};
  // nlohmann's is_number_integer is true for unsigned values as well, so this branch must come
  // first: a number above the int64 range would otherwise be converted before it is compared with
  // max. The cast of max relies on max not being negative.
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(max))
      return malformed(std::string(name) + " is out of range");
    return std::optional<std::int64_t>{static_cast<std::int64_t>(v)};
  }
  if (it->is_number_integer()) {
    auto v = it->get<std::int64_t>();
    if (v < min || v > max) return malformed(std::string(name) + " is out of range");
    return std::optional<std::int64_t>{v};
  }
  if (it->is_number_float()) {
    double v = it->get<double>();
    // A whole number may arrive written as a float: 5.0 gives 5, while 5.5 is refused. The range
    // is compared before the cast because converting a double that int64 cannot hold is undefined.
    if (std::isfinite(v) && std::floor(v) == v && v >= static_cast<double>(min) &&
        v <= static_cast<double>(max)) {
      return std::optional<std::int64_t>{static_cast<std::int64_t>(v)};
    }
  }
  return malformed(std::string(name) + " must be an integer");
}

}  // namespace

// Serves method and header names alike. Blanks, colons, control characters and non-ASCII bytes
// fail, so a name that passes cannot split a header line.
bool is_token(std::string_view text) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kExtra.find(c) != std::string_view::npos;
  });
}

std::optional<std::string> header_value_bytes(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    unsigned code = c;
    if (c >= 0x80) {
      // Only two-byte sequences can encode U+0080..U+00FF.
      if ((c & 0xe0) != 0xc0 || i + 1 >= utf8.size()) return std::nullopt;
      auto c2 = static_cast<unsigned char>(utf8[i + 1]);
      if ((c2 & 0xc0) != 0x80) return std::nullopt;
      // The lead byte gives five bits and the continuation byte six: C3 A9 becomes (3 << 6) | 0x29
      // = 0xE9.
      code = ((c & 0x1fu) << 6) | (c2 & 0x3fu);
      // Refuses overlong forms, such as C1 81 for 0x41, and characters that do not fit one byte,
      // such as C4 80 for 0x100.
      if (code < 0x80 || code > 0xff) return std::nullopt;
      ++i;
    }
    // Tested before the trimming below, so a trailing line break makes the value fail instead of
    // being cut off.
    if (code == '\r' || code == '\n' || code == 0) return std::nullopt;
    out.push_back(static_cast<char>(code));
  }
  // Surrounding blanks are not part of a value.
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // A value of blanks alone ends up as an empty string, which is a valid result and distinct from
  // nullopt.
  while (!out.empty() && blank(out.back()))
    out.pop_back();
  std::size_t start = 0;
  while (start < out.size() && blank(out[start]))
    ++start;
  return out.substr(start);
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // The top two bits go into the lead byte and the low six into the second: 0xE9 becomes C3
      // A9, which header_value_bytes turns back into 0xE9.
      out.push_back(static_cast<char>(0xc0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    }
  }
  return out;
}

// Stops at the first bad field. An error found after the body step leaves the call without its
// bytes, since they have been moved out by then.
Result<RequestDescription> decode_request(channel::Call& call) {
  const nlohmann::json& args = call.args;
  if (!args.is_object()) return malformed("a request description is an object");
  RequestDescription req;

  auto method = args.find("method");
  if (method == args.end() || !method->is_string()) return malformed("method must be text");
  req.method = method->get<std::string>();
  if (!is_token(req.method) || req.method.size() > 32)
    return malformed("method is not a valid HTTP method");
  // is_token has already limited the text to ASCII, so this changes letters only: "patch" becomes
  // "PATCH".
  std::transform(req.method.begin(), req.method.end(), req.method.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });

  auto url = args.find("url");
  if (url == args.end() || !url->is_string()) return malformed("url must be text");
  req.url = url->get<std::string>();
  if (req.url.empty()) return malformed("url is empty");

  auto headers = args.find("headers");
  if (headers != args.end() && !headers->is_null()) {
    if (!headers->is_array()) return malformed("headers must be a list of [name, value] pairs");
    if (headers->size() > kMaxHeaders) return malformed("too many headers");
    std::size_t total = 0;
    for (const auto& pair : *headers) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return malformed("headers must be a list of [name, value] pairs");
      }
      auto name = pair[0].get<std::string>();
      if (!is_token(name)) return malformed("invalid header name");
      auto value = header_value_bytes(pair[1].get_ref<const std::string&>());
      if (!value) return malformed("invalid value for header " + name);
      // Counts converted bytes, so a character sent as C3 A9 adds one, not two. A total of exactly
      // kMaxHeaderBytes still passes.
      total += name.size() + value->size();
      if (total > kMaxHeaderBytes) return malformed("headers too large");
      req.headers.emplace_back(std::move(name), std::move(*value));
    }
  }

  // The body comes as the call's binary argument; null or absent means no body.
  auto data = args.find("data");
  if (call.bytes) {
    if (call.bytes_field != "data")
      return malformed("unexpected binary argument " + call.bytes_field);
    // Empty bytes leave the body absent, so they do not clash with a bodySize below.
    if (!call.bytes->empty()) req.body = std::move(*call.bytes);
    // A moved-from optional still counts as present; the reset is what marks the bytes as taken.
    call.bytes.reset();
  } else if (data != args.end() && !data->is_null()) {
    return malformed("data must be bytes or null");
  }

  auto body_size = optional_integer(args, "bodySize", 0, static_cast<std::int64_t>(kMaxBodySize));
  if (!body_size) return Error{body_size.error()};
  // A bodySize of 0 is present and stored as 0, which differs from leaving it out.
  if (*body_size) {
    if (req.body) return malformed("a body comes either with the call or in pieces, not both");
    req.body_size = static_cast<std::size_t>(**body_size);
  }

  auto redirects = optional_integer(args, "maxRedirections", 0, kMaxRedirectionLimit);
  if (!redirects) return Error{redirects.error()};
  if (*redirects) req.max_redirections = static_cast<int>(**redirects);

  // The upper limit of one day is 86,400,000 ms, which fits even a 32-bit long.
  auto timeout = optional_integer(args, "connectTimeout", 0, 24LL * 3600 * 1000);
  if (!timeout) return Error{timeout.error()};
  if (*timeout) req.connect_timeout_ms = static_cast<long>(**timeout);

  // A proxy chosen by the page would receive every cookie of the jar: refused, whatever its form.
  auto proxy = args.find("proxy");
  if (proxy != args.end() && !proxy->is_null()) return fail(std::string(kProxyRefusedText));

  auto send = args.find("send");
  if (send != args.end() && !send->is_null()) {
    if (!send->is_boolean()) return malformed("send must be true or false");
    req.send = send->get<bool>();
  }
  auto tag = optional_integer(args, "tag", 1, static_cast<std::int64_t>(kMaxResourceId));
  if (!tag) return Error{tag.error()};
  if (*tag) req.tag = static_cast<std::uint64_t>(**tag);
  // Tests presence, not length, so a bodySize of 0 together with send is refused too.
  if (req.send && req.body_size)
    return malformed("a request whose body follows cannot be sent yet");
  return req;
}

Result<AppendArgs> decode_append(channel::Call& call) {
  auto rid = optional_integer(call.args, "rid", 0, static_cast<std::int64_t>(kMaxResourceId));
  if (!rid) return Error{rid.error()};
  if (!*rid) return malformed("rid is missing");
  // Unlike in decode_request, an empty piece is accepted and passed on, because only the presence
  // of the bytes is tested.
  if (!call.bytes || call.bytes_field != "data") return malformed("data must be bytes");
  AppendArgs out{static_cast<std::uint64_t>(**rid), std::move(*call.bytes)};
  call.bytes.reset();
  return out;
}

Result<std::uint64_t> decode_resource_id(const channel::Call& call) {
  if (call.bytes) return malformed("unexpected binary argument");
  auto rid = optional_integer(call.args, "rid", 0, static_cast<std::int64_t>(kMaxResourceId));
  if (!rid) return Error{rid.error()};
  if (!*rid) return malformed("rid is missing");
  return static_cast<std::uint64_t>(**rid);
}

// decode_resource_id does the shared work, so a binary argument or a missing rid is refused here
// as well. A missing or null "early" means false.
Result<SendArgs> decode_send(const channel::Call& call) {
  auto rid = decode_resource_id(call);
  if (!rid) return Error{rid.error()};
  SendArgs args{*rid, false};
  auto early = call.args.find("early");
  if (early != call.args.end() && !early->is_null()) {
    if (!early->is_boolean()) return malformed("early must be true or false");
    args.early_body = early->get<bool>();
  }
  return args;
}

// Reads rid itself instead of calling decode_resource_id, which would refuse a call that names
// only a tag.
Result<CancelArgs> decode_cancel(const channel::Call& call) {
  if (call.bytes) return malformed("unexpected binary argument");
  auto max = static_cast<std::int64_t>(kMaxResourceId);
  auto rid = optional_integer(call.args, "rid", 0, max);
  if (!rid) return Error{rid.error()};
  auto tag = optional_integer(call.args, "tag", 1, max);
  if (!tag) return Error{tag.error()};
  // One of the two is enough. If both are given, both are passed on and the choice is left to the
  // caller.
  if (!*rid && !*tag) return malformed("rid is missing");
  CancelArgs out;
  if (*rid) out.rid = static_cast<std::uint64_t>(**rid);
  if (*tag) out.tag = static_cast<std::uint64_t>(**tag);
  return out;
}

}  // namespace velto::bridge
