#include "channel/command_channel.hpp"

#include <algorithm>
#include <cstring>

namespace velto::channel {
namespace {

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::optional<std::size_t> byte_marker(const nlohmann::json& value) {
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  auto it = value.find("$bytes");
  if (it == value.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::size_t>();
}

}  // namespace

bool valid_operation_name(std::string_view op) {
  return !op.empty() && op.size() <= 64 && std::all_of(op.begin(), op.end(), word_char);
}

bool valid_document_token(std::string_view token) {
  return !token.empty() && token.size() <= 64 &&
         std::all_of(token.begin(), token.end(), [](char c) { return word_char(c) || c == '-'; });
}

Result<Call> decode_frame(std::string_view op, std::string_view document, std::string_view frame) {
  if (!valid_operation_name(op)) return fail("malformed call: invalid operation name");
  if (!valid_document_token(document)) return fail("malformed call: invalid document token");
  if (frame.size() < 4) return fail("malformed call: frame too short");
  if (frame.size() > kMaxFrameSize) return fail("malformed call: frame too large");
  const auto* p = reinterpret_cast<const unsigned char*>(frame.data());
  std::size_t json_size = std::size_t{p[0]} | (std::size_t{p[1]} << 8) | (std::size_t{p[2]} << 16) |
                          (std::size_t{p[3]} << 24);
  if (json_size > frame.size() - 4) return fail("malformed call: argument length out of range");
  std::string_view json_text = frame.substr(4, json_size);
  std::string_view tail = frame.substr(4 + json_size);

  nlohmann::json args = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return fail("malformed call: arguments are not valid JSON");
  if (!args.is_object() && !args.is_null())
    return fail("malformed call: arguments must be an object");

  Call call{std::string(document), std::string(op), nlohmann::json::object(), std::nullopt, {}};
  if (args.is_object()) {
    for (auto& [key, value] : args.items()) {
      if (auto size = byte_marker(value)) {
        if (call.bytes) return fail("malformed call: more than one binary argument");
        if (*size != tail.size()) return fail("malformed call: binary argument length mismatch");
        call.bytes = std::string(tail);
        call.bytes_field = key;
        continue;
      }
      call.args[key] = std::move(value);
    }
  }
  if (!call.bytes && !tail.empty()) return fail("malformed call: unexpected binary data");
  return call;
}

std::string encode_frame(const nlohmann::json& args, const std::optional<std::string>& bytes,
                         std::string_view bytes_field) {
  nlohmann::json copy = args;
  if (bytes) copy[std::string(bytes_field)] = {{"$bytes", bytes->size()}};
  std::string text = copy.dump();
  std::string frame(4, '\0');
  for (int i = 0; i < 4; ++i)
    frame[i] = static_cast<char>((text.size() >> (8 * i)) & 0xff);
  frame += text;
  if (bytes) frame += *bytes;
  return frame;
}

CommandChannel::CommandChannel(std::string asset_origin, std::vector<std::string> permitted)
    : asset_origin_(std::move(asset_origin)), permitted_(std::move(permitted)) {}

bool CommandChannel::add_operation(const std::string& name, Operation operation) {
  if (std::find(permitted_.begin(), permitted_.end(), name) == permitted_.end()) return false;
  operations_[name] = std::move(operation);
  return true;
}

bool CommandChannel::on_asset_origin(std::string_view url) const {
  if (!url.starts_with(asset_origin_)) return false;
  std::string_view rest = url.substr(asset_origin_.size());
  return rest.empty() || rest.front() == '/';
}

void CommandChannel::dispatch(IncomingCall incoming, Reply reply) const {
  // Only the asset origin's own documents may call: the view must show one, and a request that
  // names an origin must name this one.
  if (!on_asset_origin(incoming.document_url) ||
      (incoming.origin_header && *incoming.origin_header != asset_origin_)) {
    reply(Answer::error("call refused: the calling document is not on the asset origin", 403));
    return;
  }
  if (incoming.method != "POST") {
    reply(Answer::error("malformed call: calls are POST requests", 405));
    return;
  }
  auto op = operations_.find(incoming.op);
  if (op == operations_.end() ||
      std::find(permitted_.begin(), permitted_.end(), incoming.op) == permitted_.end()) {
    std::string name = valid_operation_name(incoming.op) ? incoming.op : "(invalid name)";
    reply(Answer::error("unknown operation: " + name, 404));
    return;
  }
  auto call = decode_frame(incoming.op, incoming.document_token.value_or(""), incoming.body);
  if (!call) {
    reply(Answer::error(call.error(), 400));
    return;
  }
  op->second(std::move(*call), std::move(reply));
}

void CommandChannel::add_document_reset_listener(std::function<void()> listener) {
  reset_listeners_.push_back(std::move(listener));
}

void CommandChannel::reset_documents() const {
  for (const auto& listener : reset_listeners_)
    listener();
}

}  // namespace velto::channel
