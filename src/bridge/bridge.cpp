#include "bridge/bridge.hpp"

#include <algorithm>
#include <cctype>

#include "channel/bridge_operations.hpp"
#include "net/http_text.hpp"

namespace velto::bridge {
namespace {

using channel::Answer;
namespace ops = channel::bridge_ops;

using net::iequals;

// Headers the page cannot set: cookies come only from the jar, the origin is the bridge's, and
// message framing and connection management belong to the HTTP client.
constexpr std::string_view kHostOnlyHeaders[] = {
    "cookie",          "cookie2",    "origin",  "host", "content-length", "transfer-encoding",
    "connection",      "keep-alive", "upgrade", "te",   "trailer",        "expect",
    "proxy-connection"};

bool host_only(std::string_view name) {
  return std::any_of(std::begin(kHostOnlyHeaders), std::end(kHostOnlyHeaders),
                     [&](std::string_view h) { return iequals(h, name); });
}

bool has_header(const std::vector<Header>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const Header& h) { return iequals(h.first, name); });
}

}  // namespace

Bridge::Bridge(BridgeSettings settings, Dispatcher owner)
    : settings_(std::move(settings)),
      scope_(settings_.scope),
      engine_(std::make_unique<HttpEngine>(
          EngineSettings{settings_.scope, settings_.jar_path, settings_.chunk_limit,
                         settings_.buffer_limit},
          std::move(owner))) {}

void Bridge::register_operations(channel::CommandChannel& channel) {
  channel.add_operation(std::string(ops::kOpen), [this](channel::Call call, channel::Reply reply) {
    open(call, std::move(reply));
  });
  channel.add_operation(
      std::string(ops::kAppendBody),
      [this](channel::Call call, channel::Reply reply) { append_body(call, std::move(reply)); });
  channel.add_operation(std::string(ops::kSend), [this](channel::Call call, channel::Reply reply) {
    send(call, std::move(reply));
  });
  channel.add_operation(
      std::string(ops::kReadBody),
      [this](channel::Call call, channel::Reply reply) { read_body(call, std::move(reply)); });
  channel.add_operation(
      std::string(ops::kCancel),
      [this](channel::Call call, channel::Reply reply) { cancel(call, std::move(reply)); });
  channel.add_operation(
      std::string(ops::kCancelBody),
      [this](channel::Call call, channel::Reply reply) { cancel_body(call, std::move(reply)); });
  channel.add_document_reset_listener([this] { drop_documents(); });
}

Result<HttpRequest> Bridge::prepare(RequestDescription d) const {
  auto url = scope_.check(d.url);
  if (!url) return Error{url.error()};
  HttpRequest r;
  r.method = std::move(d.method);
  r.url = std::move(*url);
  for (auto& header : d.headers) {
    if (!host_only(header.first)) r.headers.push_back(std::move(header));
  }
  if (!has_header(r.headers, "user-agent"))
    r.headers.emplace_back("User-Agent", settings_.user_agent);
  if (has_header(r.headers, "range")) {
    std::erase_if(r.headers, [](const Header& h) { return iequals(h.first, "accept-encoding"); });
    r.headers.emplace_back("Accept-Encoding", "identity");
  }
  r.headers.emplace_back("Origin", settings_.asset_origin);
  r.body = std::move(d.body);
  if (d.body_size) {
    // Room for the whole body at once, so that no piece moves what came before it.
    r.body.emplace();
    r.body->reserve(*d.body_size);
  }
  // An empty POST or PUT still says how long its body is: "Content-Length: 0".
  if (!r.body && (r.method == "POST" || r.method == "PUT")) r.body = std::string();
  r.max_redirections = d.max_redirections.value_or(settings_.default_max_redirections);
  r.connect_timeout_ms = d.connect_timeout_ms;
  return r;
}

void Bridge::open(channel::Call& call, channel::Reply reply) {
  auto description = decode_request(call);
  if (!description) return reply(Answer::error(description.error(), 400));
  bool send_now = description->send;
  std::optional<std::uint64_t> tag = description->tag;
  if (tag && find_tag(call.document, *tag)) {
    return reply(Answer::error("tag already in use: " + std::to_string(*tag), 400));
  }
  auto scheme = net::scheme_of(description->url);
  RequestResource resource;
  resource.tag = send_now ? tag : std::nullopt;
  resource.body_missing = description->body_size.value_or(0);
  if (scheme == "data") {
    auto data = decode_data_url(description->url);
    if (!data) return reply(Answer::error(data.error(), 400));
    resource.request = PreparedData{description->url, std::move(*data)};
  } else if (scheme && *scheme != "http" && *scheme != "https") {
    return reply(Answer::error("scheme " + *scheme + " not supported", 400));
  } else {
    auto request = prepare(std::move(*description));
    if (!request) return reply(Answer::error(request.error(), 403));
    resource.request = std::move(*request);
  }
  std::uint64_t rid = next_rid_++;
  documents_[call.document].emplace(rid, std::move(resource));
  if (send_now) return start(call.document, rid, true, std::move(reply));
  reply(Answer::json(rid));
}

void Bridge::append_body(channel::Call& call, channel::Reply reply) {
  auto args = decode_append(call);
  if (!args) return reply(Answer::error(args.error(), 400));
  Resource* resource = find(call.document, args->rid);
  auto* request = resource ? std::get_if<RequestResource>(resource) : nullptr;
  if (request == nullptr || request->transfer) {
    return reply(Answer::error("invalid request id: " + std::to_string(args->rid), 400));
  }
  if (args->piece.size() > request->body_missing) {
    erase(call.document, args->rid);
    return reply(Answer::error("the body is longer than announced", 400));
  }
  request->body_missing -= args->piece.size();
  // A data URL takes no body: its pieces are counted and dropped.
  if (auto* http = std::get_if<HttpRequest>(&request->request)) http->body->append(args->piece);
  reply(Answer::json(request->body_missing));
}

std::optional<std::uint64_t> Bridge::find_tag(const std::string& document,
                                              std::uint64_t tag) const {
  auto doc = documents_.find(document);
  if (doc == documents_.end()) return std::nullopt;
  for (const auto& [rid, resource] : doc->second) {
    const auto* request = std::get_if<RequestResource>(&resource);
    if (request != nullptr && request->tag == tag) return rid;
  }
  return std::nullopt;
}

Bridge::Resource* Bridge::find(const std::string& document, std::uint64_t rid) {
  auto doc = documents_.find(document);
  if (doc == documents_.end()) return nullptr;
  auto it = doc->second.find(rid);
  return it == doc->second.end() ? nullptr : &it->second;
}

void Bridge::erase(const std::string& document, std::uint64_t rid) {
  auto doc = documents_.find(document);
  if (doc == documents_.end()) return;
  doc->second.erase(rid);
  if (doc->second.empty()) documents_.erase(doc);
}

nlohmann::json Bridge::head_json(const ResponseHead& head, std::uint64_t body_rid) {
  nlohmann::json headers = nlohmann::json::array();
  for (const auto& [name, value] : head.headers) {
    headers.push_back({latin1_to_utf8(name), latin1_to_utf8(value)});
  }
  return {{"status", head.status},
          {"statusText", latin1_to_utf8(head.status_text)},
          {"url", latin1_to_utf8(head.url)},
          {"headers", std::move(headers)},
          {"rid", body_rid}};
}

void Bridge::send(const channel::Call& call, channel::Reply reply) {
  auto args = decode_send(call);
  if (!args) return reply(Answer::error(args.error(), 400));
  start(call.document, args->rid, args->early_body, std::move(reply));
}

void Bridge::start(const std::string& document, std::uint64_t request_rid, bool early,
                   channel::Reply reply) {
  Resource* resource = find(document, request_rid);
  auto* request = resource ? std::get_if<RequestResource>(resource) : nullptr;
  if (request == nullptr || request->transfer) {
    return reply(Answer::error("invalid request id: " + std::to_string(request_rid), 400));
  }
  if (request->body_missing > 0) {
    std::string missing = std::to_string(request->body_missing);
    erase(document, request_rid);
    return reply(
        Answer::error("the body is shorter than announced: " + missing + " bytes missing", 400));
  }

  if (auto* data = std::get_if<PreparedData>(&request->request)) {
    ResponseHead head{200, "OK", data->url, {{"content-type", data->data.content_type}}, {}, false};
    std::string bytes = std::move(data->data.body);
    std::uint64_t body_rid = next_rid_++;
    erase(document, request_rid);
    if (!early) {
      documents_[document].emplace(body_rid, BodyResource{DataBody{std::move(bytes), 0}, false});
      return reply(Answer::json(head_json(head, body_rid)));
    }
    std::size_t first = std::min(bytes.size(), settings_.chunk_limit);
    head.early = bytes.substr(0, first);
    head.early_end = first == bytes.size();
    if (!head.early_end) {
      documents_[document].emplace(body_rid,
                                   BodyResource{DataBody{std::move(bytes), first}, false});
    }
    return reply(early_head_answer(std::move(head), body_rid));
  }

  auto on_head = [this, alive = std::weak_ptr<int>(life_), document, request_rid, early,
                  reply](Result<ResponseHead> head) {
    if (alive.expired()) return;
    Resource* current = find(document, request_rid);
    auto* still = current ? std::get_if<RequestResource>(current) : nullptr;
    if (!head) {
      erase(document, request_rid);
      return reply(Answer::error(head.error()));
    }
    if (still == nullptr) {
      // Cancelled while the head was on its way.
      return reply(Answer::error(std::string(kCanceledText)));
    }
    std::uint64_t transfer = *still->transfer;
    erase(document, request_rid);
    std::uint64_t body_rid = next_rid_++;
    // A body that came whole with the head is over already: its id is spent at once.
    if (!head->early_end) documents_[document].emplace(body_rid, BodyResource{transfer, false});
    if (early) return reply(early_head_answer(std::move(*head), body_rid));
    reply(Answer::json(head_json(*head, body_rid)));
  };
  HttpRequest http = std::get<HttpRequest>(std::move(request->request));
  http.early_body = early;
  request->transfer = engine_->start(std::move(http), std::move(on_head));
}

channel::Answer Bridge::early_head_answer(ResponseHead head, std::uint64_t body_rid) {
  nlohmann::json value = head_json(head, body_rid);
  value["end"] = head.early_end;
  return Answer::frame(std::move(value), "body", std::move(head.early));
}

void Bridge::read_body(const channel::Call& call, channel::Reply reply) {
  auto rid = decode_resource_id(call);
  if (!rid) return reply(Answer::error(rid.error(), 400));
  Resource* resource = find(call.document, *rid);
  auto* body = resource ? std::get_if<BodyResource>(resource) : nullptr;
  if (body == nullptr) return reply(Answer::error("invalid body id: " + std::to_string(*rid), 400));
  if (body->reading) return reply(Answer::error("a body read is already in progress", 409));

  if (auto* data = std::get_if<DataBody>(&body->source)) {
    if (data->offset >= data->bytes.size()) {
      erase(call.document, *rid);
      return reply(Answer::bytes(std::string(1, '\x01')));
    }
    std::size_t take = std::min(settings_.chunk_limit, data->bytes.size() - data->offset);
    std::string chunk = data->bytes.substr(data->offset, take);
    data->offset += take;
    chunk.push_back('\x00');
    return reply(Answer::bytes(std::move(chunk)));
  }

  body->reading = true;
  std::string document = call.document;
  std::uint64_t body_rid = *rid;
  auto on_chunk = [this, alive = std::weak_ptr<int>(life_), document, body_rid,
                   reply](Result<BodyChunk> chunk) {
    if (alive.expired()) return;
    Resource* current = find(document, body_rid);
    auto* still = current ? std::get_if<BodyResource>(current) : nullptr;
    if (still != nullptr) still->reading = false;
    if (!chunk) {
      erase(document, body_rid);
      return reply(Answer::error(chunk.error()));
    }
    if (chunk->end) {
      erase(document, body_rid);
      return reply(Answer::bytes(std::string(1, '\x01')));
    }
    std::string bytes = std::move(chunk->bytes);
    bytes.push_back('\x00');
    reply(Answer::bytes(std::move(bytes)));
  };
  engine_->read(std::get<std::uint64_t>(body->source), std::move(on_chunk));
}

void Bridge::cancel(const channel::Call& call, channel::Reply reply) {
  auto args = decode_cancel(call);
  if (!args) return reply(Answer::error(args.error(), 400));
  std::optional<std::uint64_t> rid = args->rid;
  if (!rid && args->tag) rid = find_tag(call.document, *args->tag);
  if (!rid) return reply(Answer::json(nullptr));
  Resource* resource = find(call.document, *rid);
  if (auto* request = resource ? std::get_if<RequestResource>(resource) : nullptr) {
    if (request->transfer) engine_->cancel(*request->transfer);
    erase(call.document, *rid);
  }
  reply(Answer::json(nullptr));
}

void Bridge::cancel_body(const channel::Call& call, channel::Reply reply) {
  auto rid = decode_resource_id(call);
  if (!rid) return reply(Answer::error(rid.error(), 400));
  Resource* resource = find(call.document, *rid);
  if (auto* body = resource ? std::get_if<BodyResource>(resource) : nullptr) {
    if (auto* transfer = std::get_if<std::uint64_t>(&body->source)) engine_->cancel(*transfer);
    erase(call.document, *rid);
  }
  reply(Answer::json(nullptr));
}

void Bridge::drop_documents() {
  for (auto& [name, document] : documents_) {
    for (auto& [rid, resource] : document) {
      if (auto* request = std::get_if<RequestResource>(&resource); request && request->transfer) {
        engine_->cancel(*request->transfer);
      } else if (auto* body = std::get_if<BodyResource>(&resource)) {
        if (auto* transfer = std::get_if<std::uint64_t>(&body->source)) engine_->cancel(*transfer);
      }
    }
  }
  documents_.clear();
}

std::size_t Bridge::open_resources() const {
  std::size_t n = 0;
  for (const auto& [name, document] : documents_)
    n += document.size();
  return n;
}

}  // namespace velto::bridge
