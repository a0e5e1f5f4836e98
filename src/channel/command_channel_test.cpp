/*
 * Sends frames through the command channel and checks the answer, with a fixture that permits two
 * operation names but registers a handler for one. That handler stores the decoded call in the
 * fixture, so a test can inspect what arrived, and an empty store after a refusal shows that the
 * handler did not run. Well-formed frames come from encode_frame; raw_frame builds those whose
 * JSON and tail must be free to disagree. The origin rule is also tested directly, without a
 * channel.
 */
#include "channel/command_channel.hpp"

#include <gtest/gtest.h>

namespace velto::channel {
namespace {

using json = nlohmann::json;

class CommandChannelTest : public ::testing::Test {
 protected:
  CommandChannelTest() : channel_("velto://localhost", {"bridgeOpen", "bridgeSend"}) {
    // Capturing this is sound because the channel that stores the handler is a member of the same
    // fixture.
    channel_.add_operation("bridgeOpen", [this](Call call, Reply reply) {
      seen_ = std::move(call);
      reply(Answer::json("opened"));
    });
  }

  IncomingCall incoming(std::string op, std::string body) {
    return IncomingCall{"POST",  std::move(op),  "velto://localhost/library", "velto://localhost",
                        "doc-1", std::move(body)};
  }

  // Suits operations that reply before dispatch returns: the callback holds the local out by
  // reference, so a later reply would write to a dead variable. A missing reply fails the test
  // here and still gives the caller an error answer to look at.
  Answer dispatch(IncomingCall call) {
    std::optional<Answer> out;
    channel_.dispatch(std::move(call), [&](Answer a) { out.emplace(std::move(a)); });
    EXPECT_TRUE(out.has_value());
    return out ? std::move(*out) : Answer::error("none");
  }

  CommandChannel channel_;
  std::optional<Call> seen_;
};

TEST_F(CommandChannelTest, DeliversJsonArgumentsAndTheBinaryArgumentAsBytes) {
  // The explicit length keeps the leading zero byte, which a plain C string would take as its end.
  // 0xff cannot occur in UTF-8, so this argument could not have travelled as JSON text.
  std::string body("\x00\x01\x02\xff", 4);
  Answer a = dispatch(incoming("bridgeOpen", encode_frame({{"method", "POST"}}, body, "data")));
  ASSERT_TRUE(a.is_json());
  ASSERT_TRUE(seen_.has_value());
  EXPECT_EQ(seen_->args, json({{"method", "POST"}}));
  EXPECT_EQ(seen_->bytes, body);
  EXPECT_EQ(seen_->bytes_field, "data");
  EXPECT_EQ(seen_->document, "doc-1");
}

TEST_F(CommandChannelTest, OnlyPermittedOperationsExist) {
  EXPECT_FALSE(channel_.add_operation("readFile", [](Call, Reply r) { r(Answer::json(1)); }));
  Answer unknown = dispatch(incoming("readFile", encode_frame(json::object())));
  EXPECT_EQ(unknown.error_value().text, "unknown operation: readFile");
  // Permitted but never registered.
  EXPECT_TRUE(dispatch(incoming("bridgeSend", encode_frame(json::object()))).is_error());
  // A badly formed name is answered with fixed text, while the well-formed readFile above is
  // repeated in its answer.
  EXPECT_EQ(dispatch(incoming("../../x", encode_frame(json::object()))).error_value().text,
            "unknown operation: (invalid name)");
}

TEST_F(CommandChannelTest, RefusesDocumentsOutsideTheAssetOrigin) {
  // The first three rows vary the document URL and send no Origin header. The last two keep a good
  // URL, so their refusal must come from the header; "null" is what browsers send for an opaque
  // origin.
  for (auto [document, origin] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"https://evil.example/", std::nullopt},
           {"velto://localhost.evil/", std::nullopt},
           {"velto://localhostx/", std::nullopt},
           {"velto://localhost/", std::string("https://evil.example")},
           {"velto://localhost/", std::string("null")},
       }) {
    IncomingCall call = incoming("bridgeOpen", encode_frame(json::object()));
    call.document_url = document;
    call.origin_header = origin;
    Answer a = dispatch(std::move(call));
    ASSERT_TRUE(a.is_error()) << document;
    EXPECT_EQ(a.error_value().status, 403);
  }
  // Checked after the loop, so it covers the five rows together.
  EXPECT_FALSE(seen_.has_value());
}

struct FrameCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::string frame;
};

class MalformedFrameTest : public CommandChannelTest,
                           public ::testing::WithParamInterface<FrameCase> {};

TEST_P(MalformedFrameTest, IsAnsweredWithAnError) {
  Answer a = dispatch(incoming("bridgeOpen", GetParam().frame));
  ASSERT_TRUE(a.is_error());
  EXPECT_EQ(a.error_value().status, 400);
  EXPECT_EQ(a.error_value().text.rfind("malformed call", 0), 0u) << a.error_value().text;
  EXPECT_FALSE(seen_.has_value());
}

// Writes the length low byte first, so "{nope" gets 05 00 00 00, and appends the tail without
// comparing it to any marker.
std::string raw_frame(std::string json_text, std::string tail = "") {
  std::string f(4, '\0');
  for (int i = 0; i < 4; ++i)
    f[i] = static_cast<char>((json_text.size() >> (8 * i)) & 0xff);
  return f + json_text + tail;
}

// LengthPastEnd announces 0x7fffffff bytes but carries 2. In TwoMarkers the one-byte tail would
// fit either marker, so their number is what is wrong. NestedTooDeeply puts 32 arrays inside the
// object, 33 levels in total, and ArgumentsTooLarge is 8 bytes over the cap because of the JSON
// around the text.
INSTANTIATE_TEST_SUITE_P(
    Frames, MalformedFrameTest,
    ::testing::Values(
        FrameCase{"Empty", ""}, FrameCase{"ShortLength", std::string("\x01\x00", 2)},
        FrameCase{"LengthPastEnd", std::string("\xff\xff\xff\x7f{}", 6)},
        FrameCase{"NotJson", raw_frame("{nope")}, FrameCase{"NotAnObject", raw_frame("[1,2]")},
        FrameCase{"InvalidUtf8", raw_frame("{\"url\":\"\xc3\x28\"}")},
        FrameCase{"LoneSurrogate", raw_frame("{\"url\":\"\\ud800\"}")},
        FrameCase{"TailWithoutMarker", raw_frame("{}", "xyz")},
        FrameCase{"MarkerLengthMismatch", raw_frame("{\"data\":{\"$bytes\":5}}", "xyz")},
        FrameCase{"TwoMarkers", raw_frame("{\"a\":{\"$bytes\":1},\"b\":{\"$bytes\":1}}", "x")},
        FrameCase{"NestedTooDeeply", raw_frame("{\"a\":" + std::string(kMaxArgumentsDepth, '[') +
                                               std::string(kMaxArgumentsDepth, ']') + "}")},
        FrameCase{"ArgumentsTooLarge",
                  raw_frame("{\"a\":\"" + std::string(kMaxArgumentsSize, 'x') + "\"}")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandChannelTest, AcceptsArgumentsUpToTheCapsAndBracketsInsideText) {
  // 31 arrays inside the object make 32 levels, exactly kMaxArgumentsDepth.
  std::string deepest = "{\"a\":" + std::string(kMaxArgumentsDepth - 1, '[') +
                        std::string(kMaxArgumentsDepth - 1, ']') + "}";
  EXPECT_TRUE(dispatch(incoming("bridgeOpen", raw_frame(deepest))).is_json());
  // Brackets inside strings are text, not nesting.
  std::string text = "{\"a\":\"" + std::string(100, '[') + "\\\"\"}";
  // The escaped quote after the 100 brackets must not end the string for whatever counts the
  // nesting.
  EXPECT_TRUE(dispatch(incoming("bridgeOpen", raw_frame(text))).is_json());
  EXPECT_EQ(seen_->args["a"], std::string(100, '[') + "\"");
}

TEST(OnOrigin, IsTheOriginFollowedByAPathQueryOrFragment) {
  for (const char* url : {"velto://localhost", "velto://localhost/", "velto://localhost?x=1",
                          "velto://localhost#a", "velto://localhost/a/b?c#d"}) {
    EXPECT_TRUE(on_origin("velto://localhost", url)) << url;
  }
  // The first four begin with the whole origin text, so a bare prefix comparison would accept
  // them; the character that follows decides. In the "@" case localhost is user information and
  // evil is the host.
  for (const char* url : {"velto://localhostx", "velto://localhost.evil/", "velto://localhost:1/",
                          "velto://localhost@evil/", "https://localhost/", ""}) {
    EXPECT_FALSE(on_origin("velto://localhost", url)) << url;
  }
}

TEST_F(CommandChannelTest, OnlyPostCarriesCalls) {
  IncomingCall call = incoming("bridgeOpen", encode_frame(json::object()));
  call.method = "GET";
  EXPECT_TRUE(dispatch(std::move(call)).is_error());
}

}  // namespace
}  // namespace velto::channel
