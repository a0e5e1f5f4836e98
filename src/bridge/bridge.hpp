// The HTTP bridge's host side: its command-channel operations, resource ids per document,
// the URL scope and the headers the bridge adds. The network work happens in HttpEngine.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "bridge/allow_list.hpp"
#include "bridge/data_url.hpp"
#include "bridge/http_engine.hpp"
#include "channel/command_channel.hpp"
#include "support/dispatcher.hpp"

namespace velto::bridge {

struct BridgeSettings {
  std::vector<net::Origin> scope;
  std::string asset_origin;        // sent as Origin
  std::filesystem::path jar_path;  // empty: not persisted
  std::string user_agent;
  int default_max_redirections = 10;
  std::size_t chunk_limit = 1024 * 1024;
  std::size_t buffer_limit = 4 * 1024 * 1024;
};

class Bridge {
 public:
  Bridge(BridgeSettings settings, Dispatcher owner);

  // Adds the bridge's operations and releases everything a document had open when it goes away.
  void register_operations(channel::CommandChannel& channel);

  // Opens a request; with "send": true it is sent at once and the answer is the head, with the
  // body when it fits one chunk (one round trip for most requests).
  void open(channel::Call& call, channel::Reply reply);
  // Adds a piece of the body to a request opened with "bodySize"; it is sent once whole.
  void append_body(channel::Call& call, channel::Reply reply);
  void send(const channel::Call& call, channel::Reply reply);
  void read_body(const channel::Call& call, channel::Reply reply);
  void cancel(const channel::Call& call, channel::Reply reply);
  void cancel_body(const channel::Call& call, channel::Reply reply);

  void drop_documents();
  std::size_t open_resources() const;

  HttpEngine& engine() { return *engine_; }

 private:
  struct PreparedData {
    std::string url;
    DataUrl data;
  };
  struct RequestResource {
    std::variant<HttpRequest, PreparedData> request;
    std::optional<std::uint64_t> transfer;  // set once sent
    std::optional<std::uint64_t> tag;       // the page's name for it, when opened and sent at once
    std::size_t body_missing = 0;           // bytes of a body in pieces still to come
  };
  struct DataBody {
    std::string bytes;
    std::size_t offset = 0;
  };
  struct BodyResource {
    std::variant<std::uint64_t, DataBody> source;  // engine transfer, or bytes held here
    bool reading = false;
  };
  using Resource = std::variant<RequestResource, BodyResource>;
  using Document = std::map<std::uint64_t, Resource>;

  Result<HttpRequest> prepare(RequestDescription description) const;
  void start(const std::string& document, std::uint64_t request_rid, bool early,
             channel::Reply reply);
  std::optional<std::uint64_t> find_tag(const std::string& document, std::uint64_t tag) const;
  Resource* find(const std::string& document, std::uint64_t rid);
  void erase(const std::string& document, std::uint64_t rid);
  static nlohmann::json head_json(const ResponseHead& head, std::uint64_t body_rid);
  static channel::Answer early_head_answer(ResponseHead head, std::uint64_t body_rid);

  BridgeSettings settings_;
  AllowList scope_;
  std::unique_ptr<HttpEngine> engine_;
  std::map<std::string, Document> documents_;
  std::uint64_t next_rid_ = 1;  // never reused while the host runs
  // Engine results queued on the owner's loop are dropped once the bridge is gone.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace velto::bridge
