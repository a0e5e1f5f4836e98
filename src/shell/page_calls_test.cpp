/*
 * Tests the page-call layer with a command channel and a test loop but no web view. The fixture
 * wires a PageCalls to an asset handler that echoes its path and to one operation that records the
 * call it received. Request bodies arrive on the loop in small pieces, and a count of reads shows
 * how far a body was consumed before a refusal. The answer helper sends a request and runs the
 * loop until the response is there. The tests after the fixture's cover navigation verdicts, the
 * policy text and the start script.
 */
#include "shell/page_calls.hpp"

#include <gtest/gtest.h>

#include "testsupport/test_loop.hpp"

namespace velto::shell {
namespace {

using channel::Answer;
using channel::Call;
using channel::Reply;
using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kOrigin = "velto://localhost";

// A request body that answers each read later, on the loop, a few bytes at a time, the way a
// web view's body stream does; it counts what was asked of it.
class SlowBody final : public BodyReader {
 public:
  SlowBody(std::string data, Dispatcher loop, std::size_t piece)
      : data_(std::move(data)), loop_(std::move(loop)), piece_(piece) {}

  void read(char* into, std::size_t size, std::function<void(std::ptrdiff_t)> done) override {
    // Counted when the read is asked for, not when it is answered.
    ++(*reads_);
    loop_([this, into, size, done = std::move(done)] {
      // With 10 bytes left, a piece of 7 and a larger size, the reads give 7, 3 and then 0, and
      // that 0 is the end-of-body signal BodyReader promises.
      std::size_t n = std::min({size, piece_, data_.size() - offset_});
      std::copy_n(data_.data() + offset_, n, into);
      offset_ += n;
      // This comes last, because done may release the call's state and this body with it.
      done(static_cast<std::ptrdiff_t>(n));
    });
  }

  // Shared, because the body is moved into the request and destroyed with the call, while the test
  // reads the count afterwards.
  std::shared_ptr<int> reads_ = std::make_shared<int>(0);

 private:
  std::string data_;
  std::size_t offset_ = 0;
  Dispatcher loop_;
  std::size_t piece_;
};

class PageCallsTest : public ::testing::Test {
 protected:
  PageCallsTest()
      : channel_(kOrigin, {"bridgeOpen"}),
        calls_(
            kOrigin,
            [this](std::string_view path, Respond respond) {
              // Answers later, as a handler backed by the network would.
              loop_.dispatcher()([path = std::string(path), respond] {
                // The path was copied into this task, since the view given to the handler ends
                // with the handler's call.
                respond({200, "text/html", "page " + path, {}});
              });
            },
            "default-src 'self'") {
    channel_.add_operation("bridgeOpen", [this](Call call, Reply reply) {
      // Set only when the operation really runs, so an empty seen_ proves that a call was refused
      // on the way.
      seen_ = std::move(call);
      reply(Answer::json({{"ok", true}}));
    });
    calls_.attach_channel(&channel_);
  }

  // Builds a call that the channel admits unless a test changes its parts. The default piece of 7
  // makes any JSON text longer than that arrive in several reads.
  PageRequest call_request(std::string frame, std::size_t piece = 7,
                           std::string document_url = "velto://localhost/library") {
    PageRequest r;
    r.uri = std::string(kOrigin) + "/__velto/ipc/bridgeOpen";
    r.method = "POST";
    r.document_url = std::move(document_url);
    r.origin_header = kOrigin;
    r.document_token = "doc-1";
    auto body = std::make_unique<SlowBody>(std::move(frame), loop_.dispatcher(), piece);
    // The counter is fetched here because the next line gives the body away.
    reads_ = body->reads_;
    r.body = std::move(body);
    return r;
  }

  OriginResponse answer(PageRequest request) {
    std::optional<OriginResponse> out;
    calls_.handle(std::move(request), [&](OriginResponse r) { out = std::move(r); });
    EXPECT_TRUE(loop_.run_until([&] { return out.has_value(); }, 5s)) << "no answer";
    // After a timeout the status is 0, which matches none of the expected statuses, so a test that
    // checks the status fails instead of reading an empty optional.
    return out ? std::move(*out) : OriginResponse{0, "", "", {}};
  }

  static std::string header(const OriginResponse& r, std::string_view name) {
    for (const auto& [n, v] : r.headers)
      if (n == name) return v;
    return "";
  }

  // The order of these members matters: calls_ points to channel_ and its asset handler uses
  // loop_, so both are declared before it and destroyed after it.
  testing::TestLoop loop_;
  channel::CommandChannel channel_;
  PageCalls calls_;
  std::optional<Call> seen_;
  std::shared_ptr<int> reads_;
};

TEST_F(PageCallsTest, ReadsACallsBodyInPiecesAndHandsTheBytesToTheOperation) {
  // The pattern repeats every 253 bytes, and a piece of 4096 is 16 repeats plus 48 bytes. Each
  // piece therefore starts at another point of the pattern, and a lost, doubled or swapped piece
  // changes the result.
  std::string bytes(100000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i % 253);
  // The layer asks for all 100,000 bytes at once, as that is below its read size, but gets 4096 at
  // a time: 24 full pieces and one of 1696.
  OriginResponse r = answer(
      call_request(channel::encode_frame({{"method", "PUT"}}, bytes, "data"), /*piece=*/4096));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.content_type, "application/json");
  EXPECT_EQ(json::parse(r.body), json({{"ok", true}}));
  ASSERT_TRUE(seen_.has_value());
  EXPECT_EQ(seen_->args, json({{"method", "PUT"}}));
  EXPECT_EQ(seen_->bytes, bytes);
  EXPECT_EQ(seen_->document, "doc-1");
}

TEST_F(PageCallsTest, RefusesOversizedOrDeepArgumentsBeforeReadingThem) {
  // A length that announces more JSON than any call needs: refused after the 4-byte length.
  std::string huge(4, '\0');
  std::size_t size = channel::kMaxArgumentsSize + 1;
  // Writes the length low byte first: 0x01020304 would become the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i)
    huge[i] = static_cast<char>((size >> (8 * i)) & 0xff);
  // The announced amount of JSON really follows, so the refusal cannot come from a body that is
  // too short.
  OriginResponse r = answer(call_request(huge + std::string(size, ' ')));
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(json::parse(r.body)["error"], "malformed call: arguments too large");
  // The 4-byte length fits into one piece of 7, so a second read would mean that the JSON had been
  // asked for.
  EXPECT_EQ(*reads_, 1);

  std::string deep = "{\"a\":" + std::string(40, '[') + std::string(40, ']') + "}";
  std::string frame(4, '\0');
  // The text is 5 + 80 + 1 = 86 bytes long, so the lowest length byte is enough and the other
  // three stay zero.
  frame[0] = static_cast<char>(deep.size());
  r = answer(call_request(frame + deep));
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(json::parse(r.body)["error"], "malformed call: arguments nested too deeply");
  EXPECT_FALSE(seen_.has_value());
}

TEST_F(PageCallsTest, ACallOverTheByteLimitIsRefusedBeforeItsBytesAreRead) {
  // Only the length and the JSON are there: reading on would end in a length mismatch instead.
  std::string head =
      channel::encode_frame({{"rid", 1}, {"data", {{"$bytes", channel::kMaxCallBytes + 1}}}});
  // A piece of 1 MiB lets the length and the JSON each arrive in a single read, which makes the
  // count below exact.
  OriginResponse r = answer(call_request(head, /*piece=*/1 << 20));
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(json::parse(r.body)["error"], channel::call_too_large_text());
  // Spells the message out beside the comparison with the channel's function, so a change of the
  // limit or the wording shows up here.
  EXPECT_EQ(json::parse(r.body)["error"],
            "call too large: one call carries at most 2 MiB; send a larger body in pieces");
  EXPECT_EQ(*reads_, 2) << "the length and the JSON, nothing after them";
  EXPECT_FALSE(seen_.has_value());

  // At the limit the call goes through.
  std::string bytes(channel::kMaxCallBytes, 'b');
  // The 2 MiB named in the message are read in eight steps of 256 KiB, followed by the probe for
  // the end.
  r = answer(call_request(channel::encode_frame({{"rid", 1}}, bytes, "data"), 1 << 20));
  EXPECT_EQ(r.status, 200) << r.body;
  ASSERT_TRUE(seen_.has_value());
  EXPECT_EQ(seen_->bytes->size(), channel::kMaxCallBytes);
}

TEST_F(PageCallsTest, ABodyLongerOrShorterThanItsFrameSaysIsRefused) {
  std::string frame = channel::encode_frame({{"method", "PUT"}}, std::string("abc"), "data");
  // The three announced bytes are read in full; the probe then finds the x.
  EXPECT_EQ(json::parse(answer(call_request(frame + "x")).body)["error"],
            "malformed call: binary argument length mismatch");
  // Two of the three bytes arrive, and the next read reports the end with one byte still due.
  EXPECT_EQ(json::parse(answer(call_request(frame.substr(0, frame.size() - 1))).body)["error"],
            "malformed call: binary argument length mismatch");
  EXPECT_FALSE(seen_.has_value());
}

TEST_F(PageCallsTest, CallsFromAnyUrlOfTheAssetOriginAreAdmitted) {
  // The shell loads these documents; the channel must answer them too.
  for (std::string document : {"velto://localhost", "velto://localhost/", "velto://localhost?x=1",
                               "velto://localhost#top", "velto://localhost/library?tab=albums"}) {
    // Cleared for each document, so a call recorded by an earlier round cannot pass for this one.
    seen_.reset();
    // A frame without a binary argument goes from the decoded JSON straight to the probe for the
    // end.
    OriginResponse r = answer(call_request(channel::encode_frame(json::object()), 7, document));
    EXPECT_EQ(r.status, 200) << document << ": " << r.body;
    EXPECT_TRUE(seen_.has_value()) << document;
  }
  // The first two begin with the text of the origin, so a plain prefix comparison would admit
  // them.
  for (std::string document :
       {"velto://localhostx/", "velto://localhost.evil/", "https://x.test/"}) {
    OriginResponse r = answer(call_request(channel::encode_frame(json::object()), 7, document));
    EXPECT_EQ(r.status, 403) << document;
  }
}

TEST_F(PageCallsTest, AnswersAssetsLaterWithTheDocumentsPolicy) {
  PageRequest r;
  r.uri = "velto://localhost/library?tab=1#x";
  OriginResponse page = answer(std::move(r));
  // The handler echoes the path it was given, which shows that the query and the fragment were cut
  // off.
  EXPECT_EQ(page.body, "page /library");
  EXPECT_EQ(header(page, "Content-Security-Policy"), "default-src 'self'");
  PageRequest other;
  other.uri = "velto://localhostevil/";
  // This look-alike is answered by the layer itself and does not reach the asset handler.
  EXPECT_EQ(answer(std::move(other)).status, 404);
}

struct NavigationCase {
  // Becomes part of the test's name, where gtest accepts only letters, digits and underscores.
  const char* name;
  // The braced lists below give uri, new_window, subframe and user_gesture, in that order.
  Navigation navigation;
  NavigationVerdict verdict;
};

class NavigationTest : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(NavigationTest, OnlyTheUsersClickOnAWebLinkLeavesTheApp) {
  // decide() needs the origin alone, so the handler does nothing and no channel is attached.
  PageCalls calls(
      kOrigin, [](std::string_view, Respond) {}, "");
  EXPECT_EQ(calls.decide(GetParam().navigation), GetParam().verdict);
}

// Apart from the address, ScriptNavigation differs from ClickedLink only in the missing gesture,
// and FrameWithGesture only in the subframe flag. ClickedFileLink has the right flags but no web
// scheme.
INSTANTIATE_TEST_SUITE_P(
    Navigations, NavigationTest,
    ::testing::Values(
        NavigationCase{"AppDocument",
                       {"velto://localhost/library", false, false, false},
                       NavigationVerdict::kLoad},
        NavigationCase{
            "AppQuery", {"velto://localhost?x=1", false, false, false}, NavigationVerdict::kLoad},
        NavigationCase{"BlankFrame", {"about:blank", false, true, false}, NavigationVerdict::kLoad},
        NavigationCase{"ClickedLink",
                       {"https://music.apple.com/x", false, false, true},
                       NavigationVerdict::kOpenExternal},
        NavigationCase{"ClickedNewWindow",
                       {"https://veltomusic.com/terms", true, false, true},
                       NavigationVerdict::kOpenExternal},
        NavigationCase{"ScriptNavigation",
                       {"https://example.com/", false, false, false},
                       NavigationVerdict::kDrop},
        NavigationCase{"ScriptWindowOpen",
                       {"https://example.com/", true, false, false},
                       NavigationVerdict::kDrop},
        NavigationCase{"FrameWithGesture",
                       {"https://example.com/", false, true, true},
                       NavigationVerdict::kDrop},
        NavigationCase{"FrameWithoutGesture",
                       {"https://example.com/", false, true, false},
                       NavigationVerdict::kDrop},
        NavigationCase{"AppDocumentAsNewWindow",
                       {"velto://localhost/", true, false, true},
                       NavigationVerdict::kDrop},
        NavigationCase{"ClickedFileLink",
                       {"file:///etc/passwd", false, false, true},
                       NavigationVerdict::kDrop},
        NavigationCase{"ClickedLookAlike",
                       {"velto://localhost.evil/", false, false, true},
                       NavigationVerdict::kDrop}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContentSecurityPolicy, NamesTheServiceOriginsAndForbidsPluginsAndFrames) {
  // The order is api, storage, streaming. Only the first may appear again as a wss source.
  config::Origins origins{*net::parse_origin("https://api.velto.test"),
                          *net::parse_origin("https://uploads.velto.test"),
                          *net::parse_origin("http://127.0.0.1:8789")};
  std::string policy = content_security_policy(origins);
  // The parts run up to the semicolon, so a source added to one of these directives makes its
  // check fail.
  for (const char* part :
       {"script-src 'self';", "style-src 'self';",
        "connect-src 'self' https://api.velto.test https://uploads.velto.test "
        "http://127.0.0.1:8789 wss://api.velto.test;",
        "media-src 'self' https://api.velto.test https://uploads.velto.test http://127.0.0.1:8789 "
        "blob: data:;",
        "object-src 'none';", "frame-src 'none';", "frame-ancestors 'none';"}) {
    EXPECT_NE(policy.find(part), std::string::npos) << part << " in " << policy;
  }
}

TEST(DocumentStartScript, CarriesTheConfigurationAndTheBuiltScript) {
  config::Origins origins{*net::parse_origin("http://127.0.0.1:8787"),
                          *net::parse_origin("http://127.0.0.1:8788"),
                          *net::parse_origin("http://127.0.0.1:8789")};
  std::string script = document_start_script(origins);
  // Expects the compact form of the JSON, with no space after the colon.
  EXPECT_NE(script.find("\"api\":\"http://127.0.0.1:8787\""), std::string::npos);
  EXPECT_NE(script.find("\"ipcPrefix\":\"/__velto/ipc/\""), std::string::npos);
  // This name and the next are not in the configuration, so finding them shows that the built page
  // script was included.
  EXPECT_NE(script.find("__VELTO_HOST__"), std::string::npos);
  EXPECT_NE(script.find("__VELTO_HOSTED__"), std::string::npos);
}

}  // namespace
}  // namespace velto::shell
