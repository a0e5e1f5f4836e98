#include "bridge/bridge.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/platform.hpp"
#include "testsupport/files.hpp"
#include "testsupport/loopback_server.hpp"
#include "testsupport/test_loop.hpp"

namespace velto::bridge {
namespace {

using channel::Answer;
using testing::Connection;
using ::testing::HasSubstr;
using testing::LoopbackServer;
using testing::ServerRequest;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Set by /redirect-trickle once the whole of its slow body went out.
std::atomic<bool> g_trickle_finished{false};

// Routes of the test server, by path.
void serve_routes(const ServerRequest& req, Connection& conn) {
  std::string path = req.target.substr(0, req.target.find('?'));
  if (path == "/hello") {
    conn.respond(200, {{"Content-Type", "text/plain"}, {"X-Test", "yes"}}, "hello");
  } else if (path == "/echo") {
    json seen = json::object();
    for (const auto& [n, v] : req.headers)
      seen[n] = v;
    conn.respond(200, {{"Content-Type", "application/json"}},
                 json{{"method", req.method}, {"headers", seen}, {"body", req.body}}.dump());
  } else if (path == "/bytes") {
    conn.respond(200, {{"Content-Type", "application/octet-stream"}}, req.body);
  } else if (path == "/eight") {
    conn.respond(200, {}, "abcdefgh");
  } else if (path == "/204") {
    conn.respond(204, {}, "");
  } else if (path == "/304") {
    conn.respond(304, {{"ETag", "\"x\""}}, "");
  } else if (path == "/set-cookie") {
    std::string name = req.target.substr(req.target.find('=') + 1);
    conn.respond(200, {{"Set-Cookie", name + "=value-" + name + "; Path=/; Max-Age=3600"}}, "set");
  } else if (path == "/session-cookie") {
    conn.respond(200, {{"Set-Cookie", "sid=abc123; Path=/; HttpOnly"}}, "ok");
  } else if (path == "/redirect-inside") {
    conn.respond(302, {{"Location", "/hello"}}, "moved");
  } else if (path == "/redirect-trickle") {
    // A redirect whose body comes one byte every 100 ms for half a minute.
    g_trickle_finished = false;
    if (!conn.send("HTTP/1.1 302 Found\r\nLocation: /hello\r\nContent-Length: 300\r\n\r\n")) return;
    for (int i = 0; i < 300; ++i) {
      std::this_thread::sleep_for(100ms);
      if (!conn.send("x")) return;
    }
    g_trickle_finished = true;
  } else if (path == "/see-other") {
    conn.respond(303, {{"Location", "/echo"}}, "");
  } else if (path == "/slow-head") {
    std::this_thread::sleep_for(1500ms);
    conn.respond(200, {}, "late");
  } else if (path == "/big") {
    std::size_t size = std::stoul(req.target.substr(req.target.find('=') + 1));
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
    if (!conn.send(head)) return;
    std::string block(64 * 1024, '\0');
    for (std::size_t sent = 0; sent < size; sent += block.size()) {
      for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((sent + i) % 251);
      if (!conn.send(std::string_view(block).substr(0, std::min(block.size(), size - sent))))
        return;
    }
  } else if (path == "/trickle") {
    // Headers at once, then a piece every 100 ms for ten seconds.
    if (!conn.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n")) return;
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(100ms);
      if (!conn.send("x")) return;
    }
  } else {
    conn.respond(404, {}, "no route");
  }
}

class BridgeTest : public ::testing::Test {
 protected:
  BridgeTest()
      : server_(serve_routes),
        outside_([](const ServerRequest&, Connection& c) { c.respond(200, {}, "outside"); }) {}

  void SetUp() override { start(); }
  void TearDown() override { bridge_.reset(); }

  void start(std::size_t chunk_limit = 256 * 1024, std::size_t buffer_limit = 1024 * 1024) {
    bridge_.reset();
    BridgeSettings settings;
    auto origin = net::parse_origin(server_.origin());
    settings.scope = {*origin};
    settings.asset_origin = "velto://localhost";
    settings.jar_path = jar_path_;
    settings.user_agent = "VeltoMusic-Bridge/test";
    settings.chunk_limit = chunk_limit;
    settings.buffer_limit = buffer_limit;
    bridge_ = std::make_unique<Bridge>(std::move(settings), loop_.dispatcher());
  }

  // Starts an operation and returns a slot that fills when it answers.
  std::shared_ptr<std::optional<Answer>> begin(const std::string& op, json args,
                                               std::optional<std::string> bytes = {},
                                               const std::string& document = "doc-1") {
    auto slot = std::make_shared<std::optional<Answer>>();
    channel::Call call{document, op, std::move(args), std::move(bytes), "data"};
    auto reply = [slot](Answer a) { slot->emplace(std::move(a)); };
    if (op == "bridgeOpen")
      bridge_->open(call, reply);
    else if (op == "bridgeAppendBody")
      bridge_->append_body(call, reply);
    else if (op == "bridgeSend")
      bridge_->send(call, reply);
    else if (op == "bridgeReadBody")
      bridge_->read_body(call, reply);
    else if (op == "bridgeCancel")
      bridge_->cancel(call, reply);
    else if (op == "bridgeCancelBody")
      bridge_->cancel_body(call, reply);
    return slot;
  }

  Answer wait(const std::shared_ptr<std::optional<Answer>>& slot) {
    EXPECT_TRUE(loop_.run_until([&] { return slot->has_value(); }, 15s)) << "no answer";
    return slot->has_value() ? std::move(**slot) : Answer::error("no answer");
  }

  Answer call(const std::string& op, json args, std::optional<std::string> bytes = {},
              const std::string& document = "doc-1") {
    return wait(begin(op, std::move(args), std::move(bytes), document));
  }

  static std::string error_of(const Answer& a) { return a.is_error() ? a.error_value().text : ""; }

  std::uint64_t open(const std::string& method, const std::string& url,
                     json headers = json::array(), std::optional<std::string> body = {},
                     const std::string& document = "doc-1") {
    json args{{"method", method}, {"url", url}, {"headers", headers}, {"data", nullptr}};
    Answer a = call("bridgeOpen", args, body, document);
    EXPECT_TRUE(a.is_json()) << error_of(a);
    return a.is_json() ? a.json_value().get<std::uint64_t>() : 0;
  }

  struct Fetched {
    json head;
    std::string body;
    std::vector<std::string> chunks;  // raw chunks with their markers
  };

  Fetched fetch(const std::string& method, const std::string& url, json headers = json::array(),
                std::optional<std::string> body = {}) {
    Fetched out;
    std::uint64_t rid = open(method, url, std::move(headers), std::move(body));
    Answer head = call("bridgeSend", {{"rid", rid}});
    EXPECT_TRUE(head.is_json()) << error_of(head);
    if (!head.is_json()) return out;
    out.head = head.json_value();
    for (int i = 0; i < 100000; ++i) {
      Answer chunk = call("bridgeReadBody", {{"rid", out.head["rid"]}});
      EXPECT_TRUE(chunk.is_bytes()) << error_of(chunk);
      if (!chunk.is_bytes()) break;
      const std::string& bytes = chunk.bytes_value();
      out.chunks.push_back(bytes);
      EXPECT_FALSE(bytes.empty());
      if (bytes.empty() || bytes.back() == '\x01') break;
      EXPECT_EQ(bytes.back(), '\x00');
      out.body.append(bytes, 0, bytes.size() - 1);
    }
    return out;
  }

  static std::string header(const json& head, std::string_view name) {
    for (const auto& h : head["headers"]) {
      std::string n = h[0];
      std::transform(n.begin(), n.end(), n.begin(), ::tolower);
      if (n == name) return h[1];
    }
    return "";
  }

  std::filesystem::path temp_jar() {
    auto dir = std::filesystem::temp_directory_path() /
               ("velto-bridge-test-" + std::to_string(platform::process_id()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    return dir / "cookies.txt";
  }

  testing::TestLoop loop_;
  LoopbackServer server_;
  LoopbackServer outside_;
  std::filesystem::path jar_path_;
  std::unique_ptr<Bridge> bridge_;
};

TEST_F(BridgeTest, FetchesStatusHeadersAndBodyOfAnAllowedOrigin) {
  Fetched f = fetch("GET", server_.url("/hello"));
  EXPECT_EQ(f.head["status"], 200);
  EXPECT_EQ(f.head["statusText"], "OK");
  EXPECT_EQ(f.head["url"], server_.url("/hello"));
  EXPECT_EQ(header(f.head, "x-test"), "yes");
  EXPECT_EQ(f.body, "hello");
  ASSERT_FALSE(f.chunks.empty());
  EXPECT_EQ(f.chunks.back(), std::string(1, '\x01'));
  EXPECT_EQ(bridge_->open_resources(), 0u);
}

TEST_F(BridgeTest, AnEarlyBodyComesWithTheHeadAndEndsTheBodyWhenWhole) {
  std::uint64_t rid = open("GET", server_.url("/hello"));
  Answer head = call("bridgeSend", {{"rid", rid}, {"early", true}});
  ASSERT_TRUE(head.is_frame()) << error_of(head);
  EXPECT_EQ(head.frame_json()["status"], 200);
  EXPECT_EQ(head.frame_json()["end"], true);
  EXPECT_EQ(head.frame_field(), "body");
  EXPECT_EQ(head.frame_bytes(), "hello");
  EXPECT_EQ(bridge_->open_resources(), 0u);  // nothing left to read or release

  std::uint64_t data = open("GET", "data:,abc");
  Answer data_head = call("bridgeSend", {{"rid", data}, {"early", true}});
  ASSERT_TRUE(data_head.is_frame());
  EXPECT_EQ(data_head.frame_bytes(), "abc");
  EXPECT_EQ(data_head.frame_json()["end"], true);
}

TEST_F(BridgeTest, AnEarlyBodyThatIsNotWholeIsReadOnAsUsual) {
  start(/*chunk_limit=*/3);
  std::uint64_t rid = open("GET", server_.url("/eight"));
  Answer head = call("bridgeSend", {{"rid", rid}, {"early", true}});
  ASSERT_TRUE(head.is_frame());
  EXPECT_EQ(head.frame_json()["end"], false);
  std::string body = head.frame_bytes();
  EXPECT_LE(body.size(), 3u);
  for (;;) {
    Answer chunk = call("bridgeReadBody", {{"rid", head.frame_json()["rid"]}});
    ASSERT_TRUE(chunk.is_bytes()) << error_of(chunk);
    if (chunk.bytes_value() == std::string(1, '\x01')) break;
    body.append(chunk.bytes_value(), 0, chunk.bytes_value().size() - 1);
  }
  EXPECT_EQ(body, "abcdefgh");
  EXPECT_EQ(bridge_->open_resources(), 0u);
}

// One call that opens and sends: the answer is the head, with the body when it fits one chunk.
json open_and_send(const std::string& method, const std::string& url, std::uint64_t tag) {
  return {{"method", method}, {"url", url},   {"headers", json::array()},
          {"data", nullptr},  {"send", true}, {"tag", tag}};
}

TEST_F(BridgeTest, OneCallOpensSendsAndBringsASmallBodyWhole) {
  std::string payload("\x00\x01\xfe\xff binary", 11);
  Answer head = call("bridgeOpen", open_and_send("POST", server_.url("/bytes"), 1), payload);
  ASSERT_TRUE(head.is_frame()) << error_of(head);
  EXPECT_EQ(head.frame_json()["status"], 200);
  EXPECT_EQ(head.frame_json()["end"], true);
  EXPECT_EQ(head.frame_bytes(), payload);
  EXPECT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(bridge_->open_resources(), 0u);  // nothing left to read, send or release
}

TEST_F(BridgeTest, OneCallStreamsALargeBodyAfterItsFirstChunkWithTheBufferBounded) {
  constexpr std::size_t kSize = 3 * 1024 * 1024 + 17;
  constexpr std::size_t kChunk = 64 * 1024;
  constexpr std::size_t kBuffer = 256 * 1024;
  start(kChunk, kBuffer);
  Answer head = call("bridgeOpen",
                     open_and_send("GET", server_.url("/big?size=" + std::to_string(kSize)), 2));
  ASSERT_TRUE(head.is_frame()) << error_of(head);
  EXPECT_EQ(head.frame_json()["end"], false);
  std::string body = head.frame_bytes();
  EXPECT_LE(body.size(), kChunk);
  loop_.run_for(300ms);  // the page reads nothing for a while
  for (;;) {
    Answer chunk = call("bridgeReadBody", {{"rid", head.frame_json()["rid"]}});
    ASSERT_TRUE(chunk.is_bytes()) << error_of(chunk);
    if (chunk.bytes_value() == std::string(1, '\x01')) break;
    body.append(chunk.bytes_value(), 0, chunk.bytes_value().size() - 1);
  }
  ASSERT_EQ(body.size(), kSize);
  bool intact = true;
  for (std::size_t i = 0; i < body.size(); ++i)
    intact = intact && body[i] == static_cast<char>(i % 251);
  EXPECT_TRUE(intact);
  EXPECT_LE(bridge_->engine().peak_buffered_bytes(), kBuffer + 2 * kChunk + 128 * 1024);
  EXPECT_EQ(bridge_->open_resources(), 0u);
}

TEST_F(BridgeTest, CancelByTagWhileTheOneCallWaitsForTheHead) {
  auto pending = begin("bridgeOpen", open_and_send("GET", server_.url("/slow-head"), 7));
  loop_.run_for(100ms);
  EXPECT_FALSE(pending->has_value());
  EXPECT_TRUE(call("bridgeCancel", {{"tag", 7}}).is_json());
  EXPECT_EQ(error_of(wait(pending)), "Request canceled");
  EXPECT_EQ(bridge_->open_resources(), 0u);
  // A tag names one request on its way at a time, per document.
  auto first = begin("bridgeOpen", open_and_send("GET", server_.url("/slow-head"), 8));
  EXPECT_THAT(error_of(call("bridgeOpen", open_and_send("GET", server_.url("/hello"), 8))),
              HasSubstr("tag already in use"));
  EXPECT_TRUE(call("bridgeCancel", {{"tag", 8}}, {}, "doc-other").is_json());  // not its tag
  EXPECT_EQ(wait(first).frame_json()["status"], 200);
}

TEST_F(BridgeTest, OneCallChecksEveryRedirectHop) {
  LoopbackServer redirecting([&](const ServerRequest&, Connection& c) {
    c.respond(302, {{"Location", outside_.url("/landing")}}, "");
  });
  BridgeSettings settings;
  settings.scope = {*net::parse_origin(redirecting.origin())};
  settings.asset_origin = "velto://localhost";
  settings.user_agent = "test";
  bridge_ = std::make_unique<Bridge>(settings, loop_.dispatcher());
  Answer head = call("bridgeOpen", open_and_send("GET", redirecting.url("/go"), 3));
  EXPECT_EQ(error_of(head), "url not allowed on the configured scope: " + outside_.url("/landing"));
  EXPECT_EQ(outside_.request_count(), 0u);
  EXPECT_EQ(bridge_->open_resources(), 0u);
}

// A request whose body follows in pieces, opened and not yet sent.
json open_for_pieces(const std::string& method, const std::string& url, std::size_t size) {
  return {{"method", method}, {"url", url}, {"headers", json::array()}, {"bodySize", size}};
}

TEST_F(BridgeTest, ABodyHandedOverInPiecesIsSentWholeAndInOrder) {
  std::string payload;
  for (int i = 0; i < 3000; ++i)
    payload.push_back(static_cast<char>(i % 251));
  Answer opened = call("bridgeOpen", open_for_pieces("POST", server_.url("/bytes"), 3000));
  ASSERT_TRUE(opened.is_json()) << error_of(opened);
  std::uint64_t rid = opened.json_value();
  std::size_t at = 0;
  for (std::size_t size : {1000u, 1999u, 1u}) {
    Answer left = call("bridgeAppendBody", {{"rid", rid}}, payload.substr(at, size));
    ASSERT_TRUE(left.is_json()) << error_of(left);
    at += size;
    EXPECT_EQ(left.json_value(), 3000 - at);  // the bytes still to come
  }
  EXPECT_EQ(server_.request_count(), 0u);  // nothing goes out before the body is whole
  Answer head = call("bridgeSend", {{"rid", rid}, {"early", true}});
  ASSERT_TRUE(head.is_frame()) << error_of(head);
  EXPECT_EQ(head.frame_json()["status"], 200);
  EXPECT_EQ(head.frame_bytes(), payload);
  EXPECT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(bridge_->open_resources(), 0u);
}

TEST_F(BridgeTest, ABodyInPiecesThatDoesNotMatchItsAnnouncedSizeIsRefusedAndReleased) {
  // Longer: the piece that overflows is refused and the request is gone.
  std::uint64_t rid = call("bridgeOpen", open_for_pieces("PUT", server_.url("/bytes"), 4))
                          .json_value()
                          .get<std::uint64_t>();
  EXPECT_TRUE(call("bridgeAppendBody", {{"rid", rid}}, std::string("abc")).is_json());
  EXPECT_EQ(error_of(call("bridgeAppendBody", {{"rid", rid}}, std::string("de"))),
            "the body is longer than announced");
  EXPECT_EQ(bridge_->open_resources(), 0u);
  // Shorter: sending is refused and nothing reaches the server.
  rid = call("bridgeOpen", open_for_pieces("PUT", server_.url("/bytes"), 4))
            .json_value()
            .get<std::uint64_t>();
  EXPECT_TRUE(call("bridgeAppendBody", {{"rid", rid}}, std::string("ab")).is_json());
  EXPECT_EQ(error_of(call("bridgeSend", {{"rid", rid}, {"early", true}})),
            "the body is shorter than announced: 2 bytes missing");
  EXPECT_EQ(bridge_->open_resources(), 0u);
  EXPECT_EQ(server_.request_count(), 0u);
  // A sent request takes no more pieces; a cancelled one is gone with what it had.
  std::uint64_t sent = open("GET", server_.url("/slow-head"));
  auto pending = begin("bridgeSend", {{"rid", sent}});
  EXPECT_THAT(error_of(call("bridgeAppendBody", {{"rid", sent}}, std::string("x"))),
              HasSubstr("invalid request id"));
  rid = call("bridgeOpen", open_for_pieces("PUT", server_.url("/bytes"), 4))
            .json_value()
            .get<std::uint64_t>();
  EXPECT_TRUE(call("bridgeAppendBody", {{"rid", rid}}, std::string("ab")).is_json());
  EXPECT_TRUE(call("bridgeCancel", {{"rid", rid}}).is_json());
  EXPECT_THAT(error_of(call("bridgeAppendBody", {{"rid", rid}}, std::string("cd"))),
              HasSubstr("invalid request id"));
  // Both ways at once is refused.
  EXPECT_THAT(error_of(call("bridgeOpen", open_for_pieces("PUT", server_.url("/bytes"), 4),
                            std::string("abcd"))),
              HasSubstr("either with the call or in pieces"));
  wait(pending);
}

TEST_F(BridgeTest, RefusesAnOutsideOriginBeforeSendingAnything) {
  std::string url = outside_.url("/steal");
  Answer a = call("bridgeOpen", {{"method", "GET"}, {"url", url}, {"headers", json::array()}});
  EXPECT_EQ(error_of(a), "url not allowed on the configured scope: " + url);
  EXPECT_EQ(outside_.request_count(), 0u);
}

TEST_F(BridgeTest, RefusesUnsupportedSchemes) {
  for (std::string url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "javascript:alert(1)"}) {
    std::string scheme = url.substr(0, url.find(':'));
    Answer a = call("bridgeOpen", {{"method", "GET"}, {"url", url}});
    EXPECT_EQ(error_of(a), "scheme " + scheme + " not supported") << url;
  }
}

TEST_F(BridgeTest, FollowsARedirectInsideTheScopeAndReportsTheFinalUrl) {
  Fetched f = fetch("GET", server_.url("/redirect-inside"));
  EXPECT_EQ(f.head["status"], 200);
  EXPECT_EQ(f.head["url"], server_.url("/hello"));
  EXPECT_EQ(f.body, "hello");
}

TEST_F(BridgeTest, FollowsARedirectWithoutWaitingForItsBody) {
  Fetched f = fetch("GET", server_.url("/redirect-trickle"));
  EXPECT_EQ(f.head["status"], 200);
  EXPECT_EQ(f.head["url"], server_.url("/hello"));
  EXPECT_EQ(f.body, "hello");
  // The next hop was asked for and answered while the redirect's body was still on its way.
  EXPECT_FALSE(g_trickle_finished);
  auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/redirect-trickle");
  EXPECT_EQ(seen[1].target, "/hello");
}

TEST_F(BridgeTest, RefusesARedirectHopOutsideTheScopeBeforeItIsSent) {
  LoopbackServer redirecting([&](const ServerRequest&, Connection& c) {
    c.respond(302, {{"Location", outside_.url("/landing")}}, "");
  });
  // The redirecting server is in scope; the place it sends us to is not.
  BridgeSettings settings;
  settings.scope = {*net::parse_origin(redirecting.origin())};
  settings.asset_origin = "velto://localhost";
  settings.user_agent = "test";
  bridge_ = std::make_unique<Bridge>(settings, loop_.dispatcher());
  std::uint64_t rid = open("GET", redirecting.url("/go"));
  Answer head = call("bridgeSend", {{"rid", rid}});
  EXPECT_EQ(error_of(head), "url not allowed on the configured scope: " + outside_.url("/landing"));
  EXPECT_EQ(outside_.request_count(), 0u);
}

TEST_F(BridgeTest, RefusesAProxyChosenByThePageWhateverItsForm) {
  // The outside server stands in for the page's proxy: it must never see a request (nor a cookie).
  fetch("GET", server_.url("/session-cookie"));
  for (const json& proxy :
       {json{{"url", outside_.origin()}},
        json{{"url", "socks5h://127.0.0.1:" + std::to_string(outside_.port())}},
        json{{"url", "https://proxy.example:443"}}, json::object(), json("http://127.0.0.1:1")}) {
    Answer a = call("bridgeOpen", {{"method", "GET"},
                                   {"url", server_.url("/hello")},
                                   {"headers", json::array()},
                                   {"data", nullptr},
                                   {"proxy", proxy}});
    EXPECT_EQ(error_of(a), kProxyRefusedText) << proxy.dump();
  }
  EXPECT_EQ(outside_.request_count(), 0u);
  EXPECT_EQ(server_.request_count(), 1u);
  EXPECT_EQ(bridge_->open_resources(), 0u);
}

TEST_F(BridgeTest, SeeOtherTurnsAPostIntoAGetWithoutBody) {
  Fetched f = fetch("POST", server_.url("/see-other"),
                    json::array({{"Content-Type", "text/plain"}}), std::string("payload"));
  json echoed = json::parse(f.body);
  EXPECT_EQ(echoed["method"], "GET");
  EXPECT_EQ(echoed["body"], "");
  EXPECT_FALSE(echoed["headers"].contains("Content-Type"));
}

TEST_F(BridgeTest, NoContentAndNotModifiedEndWithALoneMarker) {
  for (const char* path : {"/204", "/304"}) {
    Fetched f = fetch("GET", server_.url(path));
    EXPECT_EQ(f.head["status"], std::stoi(path + 1));
    ASSERT_EQ(f.chunks.size(), 1u) << path;
    EXPECT_EQ(f.chunks[0], std::string(1, '\x01'));
  }
}

TEST_F(BridgeTest, ABodyEndingOnAChunkBoundaryStillEndsWithALoneMarker) {
  start(/*chunk_limit=*/4);
  Fetched f = fetch("GET", server_.url("/eight"));
  EXPECT_EQ(f.body, "abcdefgh");
  ASSERT_GE(f.chunks.size(), 3u);
  for (std::size_t i = 0; i + 1 < f.chunks.size(); ++i) {
    EXPECT_LE(f.chunks[i].size(), 5u);
    EXPECT_EQ(f.chunks[i].back(), '\x00');
  }
  EXPECT_EQ(f.chunks.back(), std::string(1, '\x01'));
}

TEST_F(BridgeTest, AddsItsOwnHeadersAndDropsTheOnesThePageMayNotSet) {
  Fetched f = fetch("GET", server_.url("/echo"),
                    json::array({{"Range", "bytes=0-98303"},
                                 {"Accept-Encoding", "gzip"},
                                 {"Cookie", "from=document"},
                                 {"Origin", "https://evil.example"},
                                 {"X-Requested-Via", "velto"}}));
  json h = json::parse(f.body)["headers"];
  EXPECT_EQ(h["Accept-Encoding"], "identity");
  EXPECT_EQ(h["Origin"], "velto://localhost");
  EXPECT_EQ(h["User-Agent"], "VeltoMusic-Bridge/test");
  EXPECT_EQ(h["X-Requested-Via"], "velto");
  EXPECT_FALSE(h.contains("Cookie"));

  Fetched own_agent = fetch("GET", server_.url("/echo"), json::array({{"User-Agent", "mine/1"}}));
  EXPECT_EQ(json::parse(own_agent.body)["headers"]["User-Agent"], "mine/1");
}

TEST_F(BridgeTest, EmptyPostAndPutSayContentLengthZero) {
  for (const char* method : {"POST", "PUT"}) {
    Fetched f = fetch(method, server_.url("/echo"));
    json echoed = json::parse(f.body);
    EXPECT_EQ(echoed["method"], method);
    EXPECT_EQ(echoed["headers"]["Content-Length"], "0") << method;
    EXPECT_FALSE(echoed["headers"].contains("Content-Type")) << method;
  }
}

TEST_F(BridgeTest, RequestAndResponseBodiesTravelAsExactBytes) {
  std::string bytes;
  for (int i = 0; i < 70000; ++i)
    bytes.push_back(static_cast<char>(i % 256));
  Fetched f =
      fetch("PUT", server_.url("/bytes"), json::array({{"Content-Type", "image/jpeg"}}), bytes);
  EXPECT_EQ(f.body, bytes);
  EXPECT_EQ(server_.requests().back().header("content-type"), "image/jpeg");
}

TEST_F(BridgeTest, AnswersDataUrlsItself) {
  Fetched b64 = fetch("GET", "data:text/plain;base64,SGVsbG8sIFdvcmxkIQ==");
  EXPECT_EQ(b64.head["status"], 200);
  EXPECT_EQ(header(b64.head, "content-type"), "text/plain");
  EXPECT_EQ(b64.body, "Hello, World!");
  Fetched plain = fetch("GET", "data:,a%20b");
  EXPECT_EQ(header(plain.head, "content-type"), "text/plain;charset=US-ASCII");
  EXPECT_EQ(plain.body, "a b");
}

TEST_F(BridgeTest, ACookieSetByOneAnswerGoesWithTheNextRequestAndNeverToThePage) {
  Fetched set = fetch("GET", server_.url("/session-cookie"));
  EXPECT_EQ(header(set.head, "set-cookie"), "");
  Fetched next = fetch("GET", server_.url("/echo"));
  EXPECT_EQ(json::parse(next.body)["headers"]["Cookie"], "sid=abc123");
}

TEST_F(BridgeTest, TheJarSurvivesARestart) {
  jar_path_ = temp_jar();
  start();
  fetch("GET", server_.url("/session-cookie"));
  bridge_.reset();  // the host exits
  EXPECT_TRUE(std::filesystem::exists(jar_path_));
#ifdef _WIN32
  // Sealed for the user (DPAPI): the session never lies in the file in the clear.
  EXPECT_EQ(testsupport::read_file(jar_path_).find("abc123"), std::string::npos);
#else
  EXPECT_EQ(std::filesystem::status(jar_path_).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
  start();
  Fetched next = fetch("GET", server_.url("/echo"));
  EXPECT_EQ(json::parse(next.body)["headers"]["Cookie"], "sid=abc123");
  bridge_.reset();
  std::filesystem::remove_all(jar_path_.parent_path());
}

TEST_F(BridgeTest, ADamagedJarStartsEmptyAndIsRewrittenSound) {
  jar_path_ = temp_jar();
  std::filesystem::create_directories(jar_path_.parent_path());
  for (const std::string& damaged :
       {std::string("# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/"),
        std::string(500, '\x07')}) {
    bridge_.reset();  // a running bridge writes its jar when it stops
    std::ofstream(jar_path_, std::ios::binary | std::ios::trunc) << damaged;
    ::testing::internal::CaptureStderr();
    start();
    std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(bridge_->engine().jar_load_outcome(), CookieJar::LoadOutcome::kCorrupt);
    EXPECT_THAT(warning, HasSubstr("the jar starts empty"));
    std::filesystem::path aside = jar_path_;
    aside += ".damaged";
    EXPECT_EQ(testsupport::read_file(aside), damaged) << "the damaged file was not set aside";
    auto plain = platform::Sealer().unseal(testsupport::read_file(jar_path_));
    ASSERT_TRUE(plain.ok()) << plain.error();
    auto lines = parse_jar(*plain);
    ASSERT_TRUE(lines.has_value()) << "the file was not rewritten";
    EXPECT_TRUE(lines->empty());
    Fetched f = fetch("GET", server_.url("/echo"));
    EXPECT_FALSE(json::parse(f.body)["headers"].contains("Cookie"));
  }
  bridge_.reset();
  std::filesystem::remove_all(jar_path_.parent_path());
}

TEST_F(BridgeTest, TwoHundredConcurrentAnswersLeaveTwoHundredCookies) {
  jar_path_ = temp_jar();
  start();
  std::vector<std::shared_ptr<std::optional<Answer>>> sends;
  for (int i = 0; i < 200; ++i) {
    std::uint64_t rid = open("GET", server_.url("/set-cookie?name=c" + std::to_string(i)));
    sends.push_back(begin("bridgeSend", {{"rid", rid}}));
  }
  for (auto& s : sends)
    EXPECT_TRUE(wait(s).is_json());
  bridge_->engine().save_jar_now();
  auto plain = platform::Sealer().unseal(testsupport::read_file(jar_path_));
  ASSERT_TRUE(plain.ok()) << plain.error();
  auto lines = parse_jar(*plain);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(lines->size(), 200u);
  bridge_.reset();
  std::filesystem::remove_all(jar_path_.parent_path());
}

TEST_F(BridgeTest, CancelBeforeTheHeadFailsTheSend) {
  std::uint64_t rid = open("GET", server_.url("/slow-head"));
  auto send = begin("bridgeSend", {{"rid", rid}});
  loop_.run_for(100ms);
  EXPECT_TRUE(call("bridgeCancel", {{"rid", rid}}).is_json());
  EXPECT_EQ(error_of(wait(send)), "Request canceled");
  EXPECT_EQ(bridge_->open_resources(), 0u);
}

TEST_F(BridgeTest, CancelDuringTheBodyEndsThePendingRead) {
  std::uint64_t rid = open("GET", server_.url("/trickle"));
  Answer head = call("bridgeSend", {{"rid", rid}});
  ASSERT_TRUE(head.is_json());
  std::uint64_t body = head.json_value()["rid"];
  Answer first = call("bridgeReadBody", {{"rid", body}});
  EXPECT_TRUE(first.is_bytes());
  auto pending = begin("bridgeReadBody", {{"rid", body}});
  // The pending read may already have a piece; cancel either way and read no more.
  EXPECT_TRUE(call("bridgeCancelBody", {{"rid", body}}).is_json());
  Answer late = wait(pending);
  EXPECT_TRUE(late.is_bytes() || error_of(late) == "Request canceled");
  EXPECT_THAT(error_of(call("bridgeReadBody", {{"rid", body}})), HasSubstr("invalid body id"));
  EXPECT_EQ(bridge_->open_resources(), 0u);
}

TEST_F(BridgeTest, CancellingUnknownIdsIsHarmless) {
  EXPECT_TRUE(call("bridgeCancel", {{"rid", 987654}}).is_json());
  EXPECT_TRUE(call("bridgeCancelBody", {{"rid", 987654}}).is_json());
  EXPECT_THAT(error_of(call("bridgeSend", {{"rid", 987654}})), HasSubstr("invalid request id"));
}

TEST_F(BridgeTest, IdsBelongToTheirDocumentAndAreNeverReused) {
  std::uint64_t a = open("GET", server_.url("/hello"), json::array(), {}, "doc-a");
  EXPECT_THAT(error_of(call("bridgeSend", {{"rid", a}}, {}, "doc-b")),
              HasSubstr("invalid request id"));
  std::uint64_t b = open("GET", server_.url("/hello"), json::array(), {}, "doc-b");
  EXPECT_GT(b, a);
  call("bridgeCancel", {{"rid", a}}, {}, "doc-a");
  std::uint64_t c = open("GET", server_.url("/hello"), json::array(), {}, "doc-a");
  EXPECT_GT(c, b);
}

TEST_F(BridgeTest, ANewDocumentCancelsEverythingTheOldOneHadOpen) {
  std::uint64_t rid = open("GET", server_.url("/slow-head"));
  auto send = begin("bridgeSend", {{"rid", rid}});
  open("GET", server_.url("/hello"));
  loop_.run_for(50ms);
  bridge_->drop_documents();
  EXPECT_EQ(error_of(wait(send)), "Request canceled");
  EXPECT_EQ(bridge_->open_resources(), 0u);
}

TEST_F(BridgeTest, ASlowReaderKeepsTheBufferBounded) {
  constexpr std::size_t kSize = 64 * 1024 * 1024;
  constexpr std::size_t kBuffer = 512 * 1024;
  start(/*chunk_limit=*/128 * 1024, kBuffer);
  std::uint64_t rid = open("GET", server_.url("/big?size=" + std::to_string(kSize)));
  Answer head = call("bridgeSend", {{"rid", rid}});
  ASSERT_TRUE(head.is_json());
  loop_.run_for(500ms);  // the page is busy: nothing is read
  EXPECT_LE(bridge_->engine().buffered_bytes(), kBuffer + 256 * 1024);
  std::size_t total = 0;
  bool intact = true;
  for (;;) {
    Answer chunk = call("bridgeReadBody", {{"rid", head.json_value()["rid"]}});
    ASSERT_TRUE(chunk.is_bytes()) << error_of(chunk);
    const std::string& bytes = chunk.bytes_value();
    if (bytes.back() == '\x01') break;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
      intact = intact && bytes[i] == static_cast<char>((total + i) % 251);
    }
    total += bytes.size() - 1;
  }
  EXPECT_EQ(total, kSize);
  EXPECT_TRUE(intact);
  EXPECT_LE(bridge_->engine().peak_buffered_bytes(), kBuffer + 256 * 1024);
}

TEST_F(BridgeTest, NetworkFailuresCarryTheClientsText) {
  // A port in scope where nothing listens.
  std::uint16_t port;
  {
    LoopbackServer gone([](const ServerRequest&, Connection&) {});
    port = gone.port();
  }
  BridgeSettings settings;
  settings.scope = {*net::parse_origin("http://127.0.0.1:" + std::to_string(port))};
  settings.asset_origin = "velto://localhost";
  settings.user_agent = "test";
  bridge_ = std::make_unique<Bridge>(settings, loop_.dispatcher());
  std::uint64_t rid = open("GET", "http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_THAT(error_of(call("bridgeSend", {{"rid", rid}})), HasSubstr("onnect"));
}

struct MalformedCase {
  const char* name;
  json args;
  std::string op;
};

class BridgeMalformedTest : public BridgeTest,
                            public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(BridgeMalformedTest, AnswersWithAnErrorText) {
  Answer a = call(GetParam().op, GetParam().args);
  EXPECT_TRUE(a.is_error());
  EXPECT_FALSE(error_of(a).empty());
  EXPECT_EQ(server_.request_count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, BridgeMalformedTest,
    ::testing::Values(
        MalformedCase{"NoMethod", {{"url", "http://127.0.0.1:1/"}}, "bridgeOpen"},
        MalformedCase{
            "MethodNotText", {{"method", 5}, {"url", "http://127.0.0.1:1/"}}, "bridgeOpen"},
        MalformedCase{"MethodWithSpace",
                      {{"method", "GET /x"}, {"url", "http://127.0.0.1:1/"}},
                      "bridgeOpen"},
        MalformedCase{"NoUrl", {{"method", "GET"}}, "bridgeOpen"},
        MalformedCase{"HeadersNotPairs",
                      {{"method", "GET"}, {"url", "http://a/"}, {"headers", {{"a"}}}},
                      "bridgeOpen"},
        MalformedCase{
            "HeaderInjection",
            {{"method", "GET"}, {"url", "http://a/"}, {"headers", {{"X", "a\r\nHost: b"}}}},
            "bridgeOpen"},
        MalformedCase{"BadHeaderName",
                      {{"method", "GET"}, {"url", "http://a/"}, {"headers", {{"X Y", "1"}}}},
                      "bridgeOpen"},
        MalformedCase{"DataAsNumbers",
                      {{"method", "POST"}, {"url", "http://a/"}, {"data", {1, 2, 3}}},
                      "bridgeOpen"},
        MalformedCase{"NegativeRedirects",
                      {{"method", "GET"}, {"url", "http://a/"}, {"maxRedirections", -1}},
                      "bridgeOpen"},
        MalformedCase{"ProxyNotObject",
                      {{"method", "GET"}, {"url", "http://a/"}, {"proxy", "x"}},
                      "bridgeOpen"},
        MalformedCase{"RidMissing", json::object(), "bridgeSend"},
        MalformedCase{"RidText", {{"rid", "1"}}, "bridgeSend"},
        MalformedCase{"RidNegative", {{"rid", -1}}, "bridgeReadBody"},
        MalformedCase{"RidHuge", {{"rid", 1ULL << 60}}, "bridgeCancel"},
        MalformedCase{"RidFraction", {{"rid", 1.5}}, "bridgeCancelBody"},
        MalformedCase{"EarlyNotBoolean", {{"rid", 1}, {"early", "yes"}}, "bridgeSend"},
        MalformedCase{"BodySizeNegative",
                      {{"method", "PUT"}, {"url", "http://a/"}, {"bodySize", -1}},
                      "bridgeOpen"},
        MalformedCase{"BodySizeBeyondTheLimit",
                      {{"method", "PUT"}, {"url", "http://a/"}, {"bodySize", kMaxBodySize + 1}},
                      "bridgeOpen"},
        MalformedCase{"BodySizeWithSend",
                      {{"method", "PUT"}, {"url", "http://a/"}, {"bodySize", 4}, {"send", true}},
                      "bridgeOpen"},
        MalformedCase{"PieceWithoutBytes", {{"rid", 1}}, "bridgeAppendBody"},
        MalformedCase{"PieceWithoutRid", json::object(), "bridgeAppendBody"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velto::bridge
