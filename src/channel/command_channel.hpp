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
inline constexpr std::size_t kMaxFrameSize = 256 * 1024 * 1024;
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

bool valid_operation_name(std::string_view op);
bool valid_document_token(std::string_view token);

// Decodes a frame strictly: length, UTF-8 JSON without duplicate traps, at most one byte marker
// whose length matches the tail.
Result<Call> decode_frame(std::string_view op, std::string_view document, std::string_view frame);

// Builds a frame (used by tests and the host's own tools).
std::string encode_frame(const nlohmann::json& args, const std::optional<std::string>& bytes = {},
                         std::string_view bytes_field = "data");

class CommandChannel {
 public:
  CommandChannel(std::string asset_origin, std::vector<std::string> permitted_operations);

  // Only operations of the permission set can be added; returns false for any other name.
  bool add_operation(const std::string& name, Operation operation);

  void dispatch(IncomingCall incoming, Reply reply) const;

  // The shell reports that the web view replaced its document: everything the old documents had
  // open is released by the listeners.
  void add_document_reset_listener(std::function<void()> listener);
  void reset_documents() const;

  const std::string& asset_origin() const { return asset_origin_; }

 private:
  bool on_asset_origin(std::string_view url) const;

  std::string asset_origin_;
  std::vector<std::string> permitted_;
  std::map<std::string, Operation, std::less<>> operations_;
  std::vector<std::function<void()>> reset_listeners_;
};

}  // namespace velto::channel
