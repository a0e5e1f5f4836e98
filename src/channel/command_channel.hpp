// The command channel: asynchronous calls from the page to named host operations.
//
// On the wire (whatever carries it) a call is an operation name, the calling document's token
// and a frame: a 4-byte little-endian length, that many bytes of JSON arguments, then the bytes
// of at most one binary argument. The JSON marks that argument's place with {"$bytes": N}, where
// N is the length of the tail, so request bodies never travel as arrays of numbers.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channel/answer.hpp"
#include "support/result.hpp"

namespace velto::channel {

inline constexpr std::string_view kIpcPathPrefix = "/__velto/ipc/";
inline constexpr std::string_view kDocumentHeader = "x-velto-document";
// The JSON part of a frame: every operation's arguments fit easily; bodies travel as bytes.
inline constexpr std::size_t kMaxArgumentsSize = 1024 * 1024;
// The binary argument of one call. The web view hands a call's body to the host as one block on
// the window's main loop, which waits meanwhile (measured: 8 to 19 ms per MiB on these machines,
// so 2 MiB stays under 50 ms; the page sends bodies in 1 MiB pieces): a larger request body goes
// in pieces (bridgeAppendBody). A call that announces more is refused before the rest is read.
inline constexpr std::size_t kMaxCallBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kMaxFrameSize = 4 + kMaxArgumentsSize + kMaxCallBytes;
inline constexpr int kMaxArgumentsDepth = 32;
inline constexpr std::string_view kFrameContentType = "application/x-velto-frame";

struct Call {
  std::string document;
  std::string op;
  nlohmann::json args;  // an object (or null); the binary argument's field is left out
  std::optional<std::string> bytes;
  std::string bytes_field;  // the field the binary argument belongs to
};

using Operation = std::function<void(Call, Reply)>;

// A call as the shell received it from the web view.
struct IncomingCall {
  std::string method;
  std::string op;
  std::string document_url;  // URL of the main document of the calling view
  std::optional<std::string> origin_header;
  std::optional<std::string> document_token;
  std::string body;
};

// True when url is on origin: the origin itself, or followed by a path, query or fragment.
// The one rule for "this document or request belongs to the asset origin".
bool on_origin(std::string_view origin, std::string_view url);

bool valid_operation_name(std::string_view op);
bool valid_document_token(std::string_view token);

// The JSON part of a call, decoded: the arguments and, when a field marks the binary argument,
// that field and the length the tail must have.
struct CallArguments {
  nlohmann::json args = nlohmann::json::object();
  std::optional<std::size_t> bytes_size;
  std::string bytes_field;
};

// Decodes the JSON part strictly: at most kMaxArgumentsSize bytes and kMaxArgumentsDepth levels
// of nesting, valid UTF-8, an object (or null) with at most one byte marker, which announces at
// most kMaxCallBytes (else the error is call_too_large_text()).
Result<CallArguments> decode_arguments(std::string_view json_text);

std::string call_too_large_text();

// Reads the 4-byte little-endian length at the start of a frame.
std::size_t frame_json_size(std::string_view header);

// Decodes a whole frame strictly: length, arguments as above, and a tail whose length matches
// the byte marker.
Result<Call> decode_frame(std::string_view op, std::string_view document, std::string_view frame);

// Builds a frame (used by tests and the host's own tools).
std::string encode_frame(const nlohmann::json& args, const std::optional<std::string>& bytes = {},
                         std::string_view bytes_field = "data");

class CommandChannel {
 public:
  CommandChannel(std::string asset_origin, std::vector<std::string> permitted_operations);

  // Only operations of the permission set can be added; returns false for any other name.
  bool add_operation(const std::string& name, Operation operation);

  // Decodes the frame in incoming.body and runs the call; every failure becomes an error answer.
  void dispatch(IncomingCall incoming, Reply reply) const;

  // The checks that need no body: the calling document, the method and the operation. An error
  // answer when the call is refused.
  std::optional<Answer> admit(const IncomingCall& incoming) const;
  // Runs a decoded call of an admitted operation.
  void run(Call call, Reply reply) const;

  // The shell reports that the web view replaced its document: everything the old documents had
  // open is released by the listeners.
  void add_document_reset_listener(std::function<void()> listener);
  void reset_documents() const;

  const std::string& asset_origin() const { return asset_origin_; }

 private:
  std::string asset_origin_;
  std::vector<std::string> permitted_;
  std::map<std::string, Operation, std::less<>> operations_;
  std::vector<std::function<void()>> reset_listeners_;
};

}  // namespace velto::channel
