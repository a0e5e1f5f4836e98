/*
 * Takes a page's call from raw request to registered operation and sends refusals back through the
 * same reply. dispatch first lets admit judge origin, method and operation name, then decode_frame
 * unpacks the body, and run hands the call to its handler. A frame is a four-byte little-endian
 * length, that many bytes of JSON, and then the raw bytes of at most one binary argument, which
 * the JSON announces with a {"$bytes": size} marker. encode_frame builds the same layout.
 * Operations must be registered before calls arrive, and only names on the permitted list can be.
 */
#include "channel/command_channel.hpp"

#include <algorithm>
#include <cstring>

namespace velto::channel {
namespace {

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// {"$bytes": 5} gives 5. With a second key, or a negative or fractional size, the object is no
// marker and stays an ordinary argument.
std::optional<std::size_t> byte_marker(const nlohmann::json& value) {
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  auto it = value.find("$bytes");
  if (it == value.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::size_t>();
}

// The deepest nesting of arrays and objects in a JSON text, counted without parsing it, so that
// a hostile frame cannot make the parser recurse or allocate before it is refused.
int nesting_depth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      // An escape covers exactly one character. In "\\" the second backslash clears the flag, so
      // the quote after it closes the string; brackets inside strings are not counted, and
      // {"a":["]"]} has depth 2.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

bool valid_operation_name(std::string_view op) {
  return !op.empty() && op.size() <= 64 && std::all_of(op.begin(), op.end(), word_char);
}

// An empty token fails, which is how a call that came without one gets refused: dispatch passes ""
// in its place.
bool valid_document_token(std::string_view token) {
  return !token.empty() && token.size() <= 64 &&
         std::all_of(token.begin(), token.end(), [](char c) { return word_char(c) || c == '-'; });
}

bool on_origin(std::string_view origin, std::string_view url) {
  if (origin.empty() || !url.starts_with(origin)) return false;
  std::string_view rest = url.substr(origin.size());
  // A matching prefix is not enough, because the origin must end where the match ends. If it ends
  // in "host", then "host/page" passes, while "host.other" and "host:81" do not.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// The caller must make sure that four bytes are there. Bytes 02 01 00 00 give 2 + 256 = 258.
// Reading them as unsigned and widening before the shift keeps a high byte from turning negative.
std::size_t frame_json_size(std::string_view header) {
  const auto* p = reinterpret_cast<const unsigned char*>(header.data());
  return std::size_t{p[0]} | (std::size_t{p[1]} << 8) | (std::size_t{p[2]} << 16) |
         (std::size_t{p[3]} << 24);
}

std::string call_too_large_text() {
  return "call too large: one call carries at most " + std::to_string(kMaxCallBytes >> 20) +
         " MiB; send a larger body in pieces";
}

// The size and depth limits are applied before the parser sees the text. Null is accepted as "no
// arguments", but an empty text is not valid JSON and fails.
Result<CallArguments> decode_arguments(std::string_view json_text) {
  if (json_text.size() > kMaxArgumentsSize) return fail("malformed call: arguments too large");
  if (nesting_depth(json_text) > kMaxArgumentsDepth)
    return fail("malformed call: arguments nested too deeply");
  nlohmann::json args = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return fail("malformed call: arguments are not valid JSON");
  if (!args.is_object() && !args.is_null())
    return fail("malformed call: arguments must be an object");
  CallArguments out;
  if (args.is_object()) {
    for (auto& [key, value] : args.items()) {
      // Markers are recognised at the top level only. The marked field is left out of args, and
      // its name is kept in bytes_field instead.
      if (auto size = byte_marker(value)) {
        if (out.bytes_size) return fail("malformed call: more than one binary argument");
        // This is only the announced size; decode_frame compares it with the bytes that really
        // follow.
        if (*size > kMaxCallBytes) return fail(call_too_large_text());
        out.bytes_size = *size;
        out.bytes_field = key;
        continue;
      }
      out.args[key] = std::move(value);
    }
  }
  return out;
}

Result<Call> decode_frame(std::string_view op, std::string_view document, std::string_view frame) {
  if (!valid_operation_name(op)) return fail("malformed call: invalid operation name");
  if (!valid_document_token(document)) return fail("malformed call: invalid document token");
  if (frame.size() < 4) return fail("malformed call: frame too short");
  if (frame.size() > kMaxFrameSize) return fail("malformed call: frame too large");
  std::size_t json_size = frame_json_size(frame);
  // Subtracting on this side cannot wrap, since the frame has at least four bytes, whereas 4 +
  // json_size might where size_t is 32 bits. A 10-byte frame leaves room for at most 6 bytes of
  // JSON.
  if (json_size > frame.size() - 4) return fail("malformed call: argument length out of range");
  std::string_view tail = frame.substr(4 + json_size);
  auto decoded = decode_arguments(frame.substr(4, json_size));
  if (!decoded) return Error{decoded.error()};
  Call call{std::string(document), std::string(op), std::move(decoded->args), std::nullopt,
            std::move(decoded->bytes_field)};
  if (decoded->bytes_size) {
    // The match must be exact, so neither a cut-off nor an overlong tail gets through. A marker of
    // 0 yields bytes that are present but empty.
    if (*decoded->bytes_size != tail.size())
      return fail("malformed call: binary argument length mismatch");
    call.bytes = std::string(tail);
  } else if (!tail.empty()) {
    return fail("malformed call: unexpected binary data");
  }
  return call;
}

// Applies none of the limits that decode_frame checks. A field already named bytes_field is
// overwritten by the marker, and dump throws if a string is not valid UTF-8.
std::string encode_frame(const nlohmann::json& args, const std::optional<std::string>& bytes,
                         std::string_view bytes_field) {
  nlohmann::json copy = args;
  if (bytes) copy[std::string(bytes_field)] = {{"$bytes", bytes->size()}};
  std::string text = copy.dump();
  std::string frame(4, '\0');
  // Lowest byte first, as frame_json_size reads it: a length of 300 is written as 2C 01 00 00.
  for (int i = 0; i < 4; ++i)
    frame[i] = static_cast<char>((text.size() >> (8 * i)) & 0xff);
  frame += text;
  if (bytes) frame += *bytes;
  return frame;
}

CommandChannel::CommandChannel(std::string asset_origin, std::vector<std::string> permitted)
    : asset_origin_(std::move(asset_origin)), permitted_(std::move(permitted)) {}

// Returns false and registers nothing for a name that is not permitted. Adding a name again
// replaces its earlier handler.
bool CommandChannel::add_operation(const std::string& name, Operation operation) {
  if (std::find(permitted_.begin(), permitted_.end(), name) == permitted_.end()) return false;
  operations_[name] = std::move(operation);
  return true;
}

// Returns the refusal, or nullopt when the call may go on. A request without an origin header is
// judged by the document's URL alone.
std::optional<Answer> CommandChannel::admit(const IncomingCall& incoming) const {
  // Only the asset origin's own documents may call: the view must show one, and a request that
  // names an origin must name this one.
  if (!on_origin(asset_origin_, incoming.document_url) ||
      (incoming.origin_header && *incoming.origin_header != asset_origin_)) {
    return Answer::error("call refused: the calling document is not on the asset origin", 403);
  }
  if (incoming.method != "POST") {
    return Answer::error("malformed call: calls are POST requests", 405);
  }
  if (operations_.find(incoming.op) == operations_.end() ||
      std::find(permitted_.begin(), permitted_.end(), incoming.op) == permitted_.end()) {
    // The name is repeated in the answer only if it is well formed, so arbitrary text from the
    // request does not end up there.
    std::string name = valid_operation_name(incoming.op) ? incoming.op : "(invalid name)";
    return Answer::error("unknown operation: " + name, 404);
  }
  return std::nullopt;
}

// Makes no origin or method check of its own; dispatch has put the call through admit before it
// gets here. The reply passes to the operation, which then has to answer.
void CommandChannel::run(Call call, Reply reply) const {
  auto op = operations_.find(call.op);
  if (op == operations_.end()) {
    reply(Answer::error("unknown operation: (invalid name)", 404));
    return;
  }
  op->second(std::move(call), std::move(reply));
}

// admit runs before decoding, so a refused call costs no parsing. Each path hands the reply on or
// calls it once.
void CommandChannel::dispatch(IncomingCall incoming, Reply reply) const {
  if (auto refused = admit(incoming)) {
    reply(std::move(*refused));
    return;
  }
  auto call = decode_frame(incoming.op, incoming.document_token.value_or(""), incoming.body);
  if (!call) {
    reply(Answer::error(call.error(), 400));
    return;
  }
  run(std::move(*call), std::move(reply));
}

void CommandChannel::add_document_reset_listener(std::function<void()> listener) {
  reset_listeners_.push_back(std::move(listener));
}

// Runs the listeners in the order they were added. A listener must not add another one from here,
// as growing the vector would invalidate the loop.
void CommandChannel::reset_documents() const {
  for (const auto& listener : reset_listeners_)
    listener();
}

}  // namespace velto::channel
