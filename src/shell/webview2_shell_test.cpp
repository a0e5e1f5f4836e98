// The WebView2 window shell, run under Wine against the WebView2 test double (WebView2Loader.dll
// beside this program): the real shell, host, bridge and cookie jar, with the double acting as
// the runtime and the page. The window is a real Win32 window (Wine's null display driver).
#include <winsock2.h>
// winsock2.h before windows.h (the bridge's headers need it), and both before the rest.
#include <windows.h>
// The Windows headers first.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "assets/asset_store.hpp"
#include "lib/host.hpp"
#include "lib/run.hpp"
#include "platform/platform.hpp"
#include "testsupport/files.hpp"
#include "testsupport/loopback_server.hpp"
#include "testsupport/test_config.hpp"
#include "testsupport/webview2_double.hpp"

namespace velto {
namespace {

namespace wv = testing::webview2;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Has no trailing slash: get() and call_request() append paths that begin with one. It also serves
// as the default Origin header, which carries no path either.
constexpr char kAppOrigin[] = "https://velto.localhost";
constexpr char kRuntimeLink[] = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";

// Turns the window thread's message loop until done holds (or a generous bound passes).
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
  // The steady clock keeps the bound right even if the system time is changed during a run.
  auto give_up = std::chrono::steady_clock::now() + timeout;
  while (!done() && std::chrono::steady_clock::now() < give_up) {
    MSG msg;
    // The queue is emptied before waiting, because MsgWaitForMultipleObjects wakes for newly
    // arrived input and not for messages an earlier peek has already seen.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    // The wait ends on a message or after 10 ms, so a condition that another thread makes true
    // without posting anything is still noticed. Testing done again first saves a wait when a
    // dispatched message has just fulfilled it.
    if (!done()) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  // The condition is asked once more, so one met in the last pass counts even if the deadline has
  // gone by. As done runs several times per pass, it must have no side effects. With a condition
  // that is constantly false, the function simply turns the loop for the whole timeout, as stop()
  // uses it.
  return done();
}

// Catches every message box this thread opens: reads its text and presses OK (a CBT hook sees
// the dialog open; a timer in its modal loop reads it once its controls exist).
class MessageBoxCatcher {
 public:
  MessageBoxCatcher() {
    // Hook and timer callbacks get no user pointer, so they find the catcher through this static.
    // Only one catcher may therefore exist at a time.
    current_ = this;
    // A hook on a thread of this process needs no module handle. Being bound to the current
    // thread, it sees only boxes opened there, so the code under test must run on the thread that
    // made the catcher.
    hook_ =
        ::SetWindowsHookExW(WH_CBT, &MessageBoxCatcher::on_cbt, nullptr, ::GetCurrentThreadId());
  }
  ~MessageBoxCatcher() {
    ::UnhookWindowsHookEx(hook_);
    // A timer that is still pending may fire after this. It then finds null and returns without
    // touching the destroyed catcher.
    current_ = nullptr;
  }
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  static LRESULT CALLBACK on_cbt(int code, WPARAM wp, LPARAM lp) {
    // For this code wp holds the handle of the window about to be activated.
    if (code == HCBT_ACTIVATE && current_ != nullptr) {
      wchar_t name[16] = {};
      ::GetClassNameW(reinterpret_cast<HWND>(wp), name, 16);
      // This is the window class Windows gives its standard dialogs, message boxes among them. A
      // class name longer than the buffer is cut to 15 characters, which cannot make it equal to
      // this one.
      if (std::wstring_view(name) == L"#32770") {
        // Only the handle is noted here; the text is read later by on_timer. The timer has no
        // window, so its message goes to the thread's queue, which the box's own modal loop
        // dispatches while the caller is still blocked inside the box.
        current_->dialog_ = reinterpret_cast<HWND>(wp);
        ::SetTimer(nullptr, 0, 10, &MessageBoxCatcher::on_timer);
      }
    }
    // Passing the call on lets other hooks see it, and its result lets the activation go ahead.
    return ::CallNextHookEx(nullptr, code, wp, lp);
  }
  static void CALLBACK on_timer(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    // A box activated twice before the first timer fires starts two timers. The first one takes
    // dialog_ and leaves null, so the second returns here and the text is recorded once.
    if (current_ == nullptr || current_->dialog_ == nullptr) return;
    // Room for 2047 characters and the terminator; a longer message is cut.
    wchar_t text[2048] = {};
    ::GetDlgItemTextW(current_->dialog_, 0xFFFF, text, 2048);  // the message's static control
    current_->texts_.push_back(platform::narrow(text));
    ::PostMessageW(std::exchange(current_->dialog_, nullptr), WM_COMMAND, IDOK, 0);
  }

  static inline MessageBoxCatcher* current_ = nullptr;
  HHOOK hook_ = nullptr;
  // The box that has been seen opening but not yet read; null at other times.
  HWND dialog_ = nullptr;
  std::vector<std::string> texts_;
};

// The loopback service the bridge may reach.
void serve(const testing::ServerRequest& req, testing::Connection& conn) {
  // Without a query, find gives npos and substr returns the whole target.
  std::string path = req.target.substr(0, req.target.find('?'));
  if (path == "/hello") {
    conn.respond(200, {{"Content-Type", "text/plain"}}, "hello");
  } else if (path == "/count") {
    // A polynomial sum in base 31 that wraps modulo 2^64. Since it depends on order, swapped
    // pieces show up as well as changed bytes. For "ab" it is 97 * 31 + 98 = 3105. It must stay in
    // step with checksum() below.
    std::uint64_t sum = 0;
    // Unsigned, so that bytes from 0x80 up add 128 to 255 and not negative values.
    for (unsigned char c : req.body)
      sum = sum * 31 + c;
    conn.respond(200, {{"Content-Type", "application/json"}},
                 json{{"size", req.body.size()}, {"sum", sum}}.dump());
  } else if (path == "/slow") {
    // Long enough for the cancelling test to look after 100 ms, find no answer yet and cancel the
    // call.
    std::this_thread::sleep_for(1500ms);
    conn.respond(200, {}, "late");
  } else if (path == "/set-cookie") {
    // Max-Age makes this a persistent cookie, not one that ends with the browsing session, so it
    // may be carried over to the next start.
    conn.respond(200, {{"Set-Cookie", "session=kept-across-starts; Path=/; Max-Age=3600"}}, "ok");
  } else if (path == "/cookie") {
    // Echoes the Cookie header, so the caller sees exactly what the bridge sent.
    conn.respond(200, {}, req.header("Cookie"));
  } else {
    conn.respond(404, {}, "no route");
  }
}

// The test's own copy of the sum that "/count" computes; the two are compared after a large
// upload.
std::uint64_t checksum(const std::string& bytes) {
  std::uint64_t sum = 0;
  for (unsigned char c : bytes)
    sum = sum * 31 + c;
  return sum;
}

// A command-channel call as the page's script makes it.
wv::ResourceRequest call_request(const std::string& op, const json& args,
                                 const std::optional<std::string>& bytes = {},
                                 const std::string& origin = kAppOrigin) {
  wv::ResourceRequest r;
  // The operation is named by the path alone; its arguments travel in the body.
  r.uri = std::string(kAppOrigin) + std::string(channel::kIpcPathPrefix) + op;
  r.method = "POST";
  // The Origin header is a parameter so that a test can name a foreign origin while the address
  // stays the app's. The document name "doc-1" must match the one call() gives to decode_frame.
  r.headers = {{"Origin", origin},
               {std::string(channel::kDocumentHeader), "doc-1"},
               {"Content-Type", std::string(channel::kFrameContentType)}};
  r.body = channel::encode_frame(args, bytes, "data");
  return r;
}

// Each test gets its own loopback server and a data folder emptied beforehand. A test calls
// start(), drives the page through the double, and TearDown() closes the host and checks what the
// double recorded. The host, the double and the test share one thread, so answers arrive only
// while pump_until() runs.
class WebView2ShellTest : public ::testing::Test {
 protected:
  WebView2ShellTest() : server_(serve) {}

  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's folder.
    // Tests within one process share the path, hence the removal before and after each.
    root_ = std::filesystem::temp_directory_path() /
            ("velto-shell-test-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::remove_all(root_);
  }

  void TearDown() override {
    // The host must be gone first: its runtime objects are counted next, and its data folder is
    // deleted at the end.
    stop();
    EXPECT_EQ(wv::live_objects(), 0) << "the shell kept objects of the runtime after it closed";
    EXPECT_THAT(wv::record().unexpected, IsEmpty());
    std::filesystem::remove_all(root_);
  }

  config::HostConfig test_config() {
    // The loopback server's origin is the only one passed in as a service origin.
    auto config = testing::config_under(root_, {*net::parse_origin(server_.origin())});
    EXPECT_TRUE(config) << config.error();
    return *config;
  }

  // Starts the host with the real shell; the double's first navigation has loaded when it returns.
  void start(config::HostConfig config) {
    // Clears what the double recorded for an earlier start, so that the wait below cannot be
    // satisfied by an old navigation.
    wv::reset();
    // Copied before config is moved into the host; tests compare the window and the scripts with
    // this copy.
    config_ = config;
    Host::Probes probes;
    // Addresses meant for the external browser are collected here instead of being opened.
    probes.open_external = [this](const std::string& url) { launched_.push_back(url); };
    auto host = Host::start(std::move(config), std::move(probes));
    // A fatal assertion leaves only this function, not the test that called it. That is why the
    // tests wrap start() in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(host) << host.error();
    host_ = std::move(*host);
    ASSERT_TRUE(pump_until([] {
      const auto& navigations = wv::record().navigations;
      return !navigations.empty() && navigations.front().committed;
    })) << "the first document never loaded";
  }
  void start() { start(test_config()); }

  void stop() {
    // Resetting an empty pointer does nothing, so a test may call stop() itself and TearDown() may
    // call it again.
    host_.reset();
    pump_until([] { return false; }, 50ms);  // the last posted messages go
  }

  HWND window() const { return static_cast<HWND>(wv::record().parent_window); }

  wv::ResourceAnswer fetch(wv::ResourceRequest request) {
    // The request only begins here. Its answer comes while the message loop turns, so blocking
    // this thread without pumping would hold it up.
    int id = wv::begin_request(std::move(request));
    EXPECT_TRUE(pump_until([id] { return wv::answer_of(id) != nullptr; })) << "no answer";
    const wv::ResourceAnswer* answer = wv::answer_of(id);
    // After a timeout the failure is already recorded, and the caller gets a default answer
    // instead of a null pointer.
    return answer != nullptr ? *answer : wv::ResourceAnswer{};
  }

  wv::ResourceAnswer get(const std::string& path) {
    return fetch({std::string(kAppOrigin) + path, "GET", {}, std::nullopt, wv::Context::kFetch});
  }

  // A call's answer: a JSON value, or a frame's arguments with "$bytes" holding its tail.
  json call(const std::string& op, const json& args, const std::optional<std::string>& bytes = {}) {
    wv::ResourceAnswer answer = fetch(call_request(op, args, bytes));
    EXPECT_TRUE(answer.answered);
    std::string type = wv::find_header(answer.headers, "Content-Type").value_or("");
    if (type == channel::kFrameContentType) {
      // The operation and document given here are the ones call_request() put into the request.
      auto frame = channel::decode_frame(op, "doc-1", answer.body);
      EXPECT_TRUE(frame) << frame.error();
      if (!frame) return nullptr;
      json out = frame->args;
      // The key is set even when the frame has no tail, so tests can compare it without checking
      // that it exists.
      out["$bytes"] = frame->bytes.value_or("");
      return out;
    }
    // Parsing without exceptions: a body that is not JSON becomes a discarded value, and the test
    // then fails on its own expectation.
    json out = json::parse(answer.body, nullptr, false);
    // Only an object answer with a status other than 200 gets the extra key. Plain values, such as
    // the number bridgeOpen returns, come back unchanged.
    if (answer.status != 200 && out.is_object()) out["$status"] = answer.status;
    return out;
  }

  testing::LoopbackServer server_;
  std::filesystem::path root_;
  config::HostConfig config_;
  // Null until start() and again after stop().
  std::unique_ptr<Host> host_;
  // Filled by the probe in start() and not cleared there, so it covers all starts of one test.
  std::vector<std::string> launched_;
};

// In screen coordinates and with the frame, unlike client_rect().
RECT window_rect(HWND hwnd) {
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  return r;
}

// The origin of a client rectangle is (0, 0), so right and bottom are its width and height.
RECT client_rect(HWND hwnd) {
  RECT r{};
  ::GetClientRect(hwnd, &r);
  return r;
}

bool same(const wv::Bounds& b, const RECT& r) {
  return b.left == r.left && b.top == r.top && b.right == r.right && b.bottom == r.bottom;
}

// ---- the window ------------------------------------------------------------------------------

TEST_F(WebView2ShellTest, TheWindowShowsTheViewAtTheConfiguredSizeAndKeepsItsMinimum) {
  ASSERT_NO_FATAL_FAILURE(start());
  HWND hwnd = window();
  ASSERT_TRUE(::IsWindow(hwnd));
  EXPECT_TRUE(::IsWindowVisible(hwnd));
  int dpi = static_cast<int>(::GetDpiForWindow(hwnd));
  RECT client = client_rect(hwnd);
  // The configured size is for 96 DPI and applies to the client area. At 144 DPI a width of 1000
  // would become 1000 * 144 / 96 = 1500.
  EXPECT_EQ(client.right, ::MulDiv(config_.window.width, dpi, 96));
  EXPECT_EQ(client.bottom, ::MulDiv(config_.window.height, dpi, 96));
  // Fatal, because back() on an empty list is undefined.
  ASSERT_FALSE(wv::record().bounds.empty());
  EXPECT_TRUE(same(wv::record().bounds.back(), client)) << "the view does not fill the window";
  EXPECT_GE(wv::record().focus_moves, 1);

  // Shrinking below the minimum stops at the minimum; the view follows the window.
  ::SetWindowPos(hwnd, nullptr, 0, 0, 200, 150, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  RECT shrunk = window_rect(hwnd);
  // The minimum applies to the outer window, frame included, and scales as well: 640 by 480 at 96
  // DPI is 960 by 720 at 144.
  EXPECT_EQ(shrunk.right - shrunk.left, ::MulDiv(640, dpi, 96));
  EXPECT_EQ(shrunk.bottom - shrunk.top, ::MulDiv(480, dpi, 96));
  EXPECT_TRUE(same(wv::record().bounds.back(), client_rect(hwnd)));

  // Moved to a monitor of another scale, the window takes the rectangle Windows suggests.
  RECT suggested{40, 30, 40 + 900, 30 + 700};  // within Wine's screen: never above its maximum
  ::SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  // SendMessage to a window of the same thread returns after the message is handled, so the new
  // rectangle can be read without pumping.
  RECT moved = window_rect(hwnd);
  EXPECT_EQ(moved.left, suggested.left);
  EXPECT_EQ(moved.top, suggested.top);
  EXPECT_EQ(moved.right, suggested.right);
  EXPECT_EQ(moved.bottom, suggested.bottom);
  EXPECT_TRUE(same(wv::record().bounds.back(), client_rect(hwnd)));
}

TEST_F(WebView2ShellTest, TheProgramIsPerMonitorDpiAwareAsItsManifestSays) {
  ASSERT_NO_FATAL_FAILURE(start());
  std::string manifest = testsupport::read_file(VELTO_MANIFEST);
  EXPECT_THAT(manifest, HasSubstr(">PerMonitorV2</dpiAwareness>"));
  // Wine reports per-monitor awareness (it has no v2 of its own): the window is made for it.
  DPI_AWARENESS_CONTEXT context = ::GetWindowDpiAwarenessContext(window());
  EXPECT_EQ(::GetAwarenessFromDpiAwarenessContext(context), DPI_AWARENESS_PER_MONITOR_AWARE);
}

// ---- settings and folders --------------------------------------------------------------------

class SettingsTest : public WebView2ShellTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SettingsTest, DeveloperToolsOnlyInADebugBuildAndNoWebMessagesOrHostObjects) {
  bool debug = GetParam();
  // Only debug_tools differs between the two runs, so the three settings compared with debug must
  // follow it and the others must hold in both.
  config::HostConfig config = test_config();
  config.debug_tools = debug;
  ASSERT_NO_FATAL_FAILURE(start(config));
  const wv::Record& r = wv::record();
  EXPECT_EQ(r.setting("AreDevToolsEnabled"), debug);
  EXPECT_EQ(r.setting("AreDefaultContextMenusEnabled"), debug);
  EXPECT_EQ(r.setting("AreBrowserAcceleratorKeysEnabled"), debug);
  EXPECT_EQ(r.setting("IsStatusBarEnabled"), false);
  EXPECT_EQ(r.setting("IsWebMessageEnabled"), false);
  EXPECT_EQ(r.setting("AreHostObjectsAllowed"), false);
  EXPECT_EQ(r.setting("IsScriptEnabled"), true);
  EXPECT_FALSE(wv::page_posts_message("{\"to\":\"host\"}")) << "a web message reached the host";
}

INSTANTIATE_TEST_SUITE_P(ReleaseAndDebug, SettingsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Debug" : "Release"; });

TEST_F(WebView2ShellTest, TheViewsProfileLivesUnderLocalAppData) {
  // Built from the built-in settings and not from test_config(), whose folders lie under the
  // temporary root and would not show the default location.
  auto config =
      config::build_host_config(config::built_in_settings(), assets::embedded_asset_table());
  ASSERT_TRUE(config) << config.error();
  root_ = config->data_dir;  // removed afterwards: the prefix is this run's own
  ASSERT_NO_FATAL_FAILURE(start(*config));
  const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
  ASSERT_NE(local, nullptr);
  std::filesystem::path expected = std::filesystem::path(local) / "Velto Music" / "WebView2";
  EXPECT_EQ(std::filesystem::path(wv::record().user_data_folder), expected);
  EXPECT_EQ(wv::record().browser_folder, "") << "the installed runtime is the one to use";
}

// ---- the first document ------------------------------------------------------------------------

TEST_F(WebView2ShellTest, TheConfigurationScriptIsInPlaceBeforeTheFirstNavigation) {
  ASSERT_NO_FATAL_FAILURE(start());
  const wv::NavigationRecord& first = wv::record().navigations.front();
  EXPECT_TRUE(first.by_host);
  EXPECT_EQ(first.uri, config_.window.url);
  EXPECT_TRUE(first.uri.starts_with(std::string(kAppOrigin) + "/")) << first.uri;
  // Built again from the same origins the host was given, so the comparison covers the whole
  // script and not just the parts looked for below.
  std::string script = shell::document_start_script(config_.origins);
  EXPECT_THAT(first.scripts, Contains(script));
  EXPECT_THAT(script, HasSubstr("\"api\":\"" + server_.origin() + "\""));
  EXPECT_THAT(script, HasSubstr(std::string(channel::kIpcPathPrefix)));
  EXPECT_EQ(first.document.status, 200);
  EXPECT_THAT(first.document.body, HasSubstr("<div id=\"root\""));
}

// ---- the asset origin --------------------------------------------------------------------------

TEST_F(WebView2ShellTest, AssetsAreAnsweredFromTheStoreWithTheirTypeAndTheDocumentsPolicy) {
  ASSERT_NO_FATAL_FAILURE(start());
  std::string policy = shell::content_security_policy(config_.origins);
  // A second store over the same embedded table supplies the expected bytes.
  assets::AssetStore store(assets::embedded_asset_table());

  wv::ResourceAnswer entry = get("/");
  ASSERT_TRUE(entry.answered);
  EXPECT_EQ(entry.status, 200);
  EXPECT_THAT(wv::find_header(entry.headers, "Content-Type").value_or(""), HasSubstr("text/html"));
  // A missing header is an empty optional, which does not equal the policy, so its absence fails
  // here too.
  EXPECT_EQ(wv::find_header(entry.headers, "Content-Security-Policy"), policy);

  std::smatch script;
  // The script's name is taken from the entry document, so a build that changes the part after
  // "index-" needs no change here. The match is fatal because the next request depends on it.
  ASSERT_TRUE(std::regex_search(entry.body, script, std::regex("/assets/index-[^\"]+\\.js")));
  wv::ResourceAnswer asset = get(script.str());
  EXPECT_EQ(asset.status, 200);
  EXPECT_THAT(wv::find_header(asset.headers, "Content-Type").value_or(""), HasSubstr("javascript"));
  EXPECT_EQ(wv::find_header(asset.headers, "Content-Security-Policy"), policy);
  EXPECT_EQ(asset.body, store.load(script.str())->bytes);

  // An in-app route the store does not know gets the entry document.
  wv::ResourceAnswer route = get("/library/no-such-page?tab=1");
  // The status is 200 and not 404, so reloading the page at an in-app route still brings up the
  // app.
  EXPECT_EQ(route.status, 200);
  EXPECT_EQ(route.body, entry.body);
  EXPECT_EQ(wv::find_header(route.headers, "Content-Security-Policy"), policy);
}

TEST_F(WebView2ShellTest, RequestsToAnyOtherOriginAreLeftAlone) {
  ASSERT_NO_FATAL_FAILURE(start());
  // Each address differs from the app's origin in some part: another host, a host that merely
  // begins with the app's, the same host over plain http, and the same host on another port. A
  // comparison by prefix would let some of them through.
  for (const std::string& uri :
       {server_.url("/hello"), std::string("https://example.com/"),
        std::string("https://velto.localhost.example.com/"), std::string("http://velto.localhost/"),
        std::string("https://velto.localhost:8443/")}) {
    wv::ResourceAnswer answer = fetch({uri, "GET", {}, std::nullopt, wv::Context::kFetch});
    EXPECT_FALSE(answer.intercepted) << uri << " reached the shell";
    EXPECT_FALSE(answer.answered) << uri;
  }
  EXPECT_EQ(server_.request_count(), 0u);
}

// ---- the command channel ---------------------------------------------------------------------

json open_and_send(const std::string& method, const std::string& url, int tag) {
  // With "send" true and no data the request goes out at once, and the call is answered with the
  // response. The tag is the name under which bridgeCancel can find the call while it waits.
  return {{"method", method}, {"url", url},   {"headers", json::array()},
          {"data", nullptr},  {"send", true}, {"tag", tag}};
}

TEST_F(WebView2ShellTest, CallsFromTheAppReachTheServiceAndAnswer) {
  ASSERT_NO_FATAL_FAILURE(start());
  json head = call("bridgeOpen", open_and_send("GET", server_.url("/hello"), 1));
  EXPECT_EQ(head["status"], 200);
  EXPECT_EQ(head["$bytes"], "hello");

  // A 3 MiB body goes in 1 MiB pieces and arrives whole.
  std::string body(3 * 1024 * 1024, '\0');
  // The pattern repeats every 253 bytes, which does not divide 1 MiB, so the pieces differ: the
  // first begins with 0, the second with 249. Pieces joined in the wrong order would therefore
  // change the sum.
  for (std::size_t i = 0; i < body.size(); ++i)
    body[i] = static_cast<char>((i * 7) % 253);
  // Opened without "send", the call only announces the body's size and returns a number, which the
  // later calls pass back as "rid".
  json opened = call("bridgeOpen", {{"method", "POST"},
                                    {"url", server_.url("/count")},
                                    {"headers", json::array()},
                                    {"bodySize", body.size()}});
  ASSERT_TRUE(opened.is_number()) << opened.dump();
  for (std::size_t at = 0; at < body.size(); at += 1024 * 1024) {
    json left = call("bridgeAppendBody", {{"rid", opened}}, body.substr(at, 1024 * 1024));
    // The answer is how many bytes are still to come: 2097152, then 1048576, then 0.
    EXPECT_EQ(left, body.size() - at - 1024 * 1024);
  }
  json sent = call("bridgeSend", {{"rid", opened}, {"early", true}});
  EXPECT_EQ(sent["status"], 200);
  json counted = json::parse(sent["$bytes"].get<std::string>(), nullptr, false);
  EXPECT_EQ(counted["size"], body.size());
  EXPECT_EQ(counted["sum"], checksum(body));

  // A call that waits for its head is cancelled by its tag.
  int slow =
      wv::begin_request(call_request("bridgeOpen", open_and_send("GET", server_.url("/slow"), 9)));
  // Gives the call time to set out, yet stays well below the 1.5 seconds the service waits before
  // answering.
  pump_until([] { return false; }, 100ms);
  EXPECT_EQ(wv::answer_of(slow), nullptr);
  EXPECT_TRUE(call("bridgeCancel", {{"tag", 9}}).is_null());
  ASSERT_TRUE(pump_until([slow] { return wv::answer_of(slow) != nullptr; }));
  // The text is looked for in the answer to the waiting call; the cancelling call itself returned
  // null.
  EXPECT_THAT(wv::answer_of(slow)->body, HasSubstr("Request canceled"));
}

TEST_F(WebView2ShellTest, CallsNamingAnotherOriginAreRefused) {
  ASSERT_NO_FATAL_FAILURE(start());
  // The same call as one that succeeds in the test above, apart from its tag and the Origin
  // header, so the refusal must come from the origin.
  wv::ResourceAnswer refused =
      fetch(call_request("bridgeOpen", open_and_send("GET", server_.url("/hello"), 2), {},
                         "https://elsewhere.example"));
  EXPECT_EQ(refused.status, 403);
  EXPECT_THAT(refused.body, HasSubstr("call refused"));
  EXPECT_EQ(server_.request_count(), 0u);
}

// ---- navigations and windows -------------------------------------------------------------------

struct NavigationCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  bool frame;
  std::string uri;
  // Whether the navigation comes from a user's action or from a script.
  bool user;
  bool cancelled;
  bool launched;
};

class NavigationTest : public WebView2ShellTest,
                       public ::testing::WithParamInterface<NavigationCase> {};

TEST_P(NavigationTest, OnlyTheUsersClickOnAWebLinkLeavesTheAppAndOnlyForTheBrowser) {
  const NavigationCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  bool cancelled = c.frame ? wv::frame_navigates(c.uri, c.user) : wv::page_navigates(c.uri, c.user);
  EXPECT_EQ(cancelled, c.cancelled);
  if (c.launched) {
    // Compares the whole list, so a second launch of the same address would fail as well.
    EXPECT_EQ(launched_, std::vector<std::string>{c.uri});
  } else {
    EXPECT_THAT(launched_, IsEmpty());
  }
  // Only a main-frame navigation that was let through changes the page's address, so the other
  // cases have no commit to wait for.
  if (!c.frame && !c.cancelled) {
    ASSERT_TRUE(pump_until([] { return wv::record().navigations.back().committed; }));
    EXPECT_EQ(wv::record().source, c.uri);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, NavigationTest,
    ::testing::Values(
        NavigationCase{"ClickedWebLink", false, "https://example.com/artist?id=1", true, true,
                       true},
        NavigationCase{"ScriptWebLink", false, "https://example.com/", false, true, false},
        NavigationCase{"ClickedMailLink", false, "mailto:someone@example.com", true, true, false},
        NavigationCase{"ClickedFileLink", false, "file:///C:/Windows/win.ini", true, true, false},
        NavigationCase{"FrameWebLink", true, "https://example.com/embed", true, true, false},
        NavigationCase{"FrameScriptLink", true, "https://example.com/embed", false, true, false},
        NavigationCase{"InAppRoute", false, "https://velto.localhost/library", true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebView2ShellTest, NoSecondWindowOpens) {
  ASSERT_NO_FATAL_FAILURE(start());
  wv::NewWindowOutcome clicked = wv::page_opens_window("https://example.com/", true);
  // Handled without a window supplied tells the runtime that the request is dealt with, and so it
  // opens no window of its own.
  EXPECT_TRUE(clicked.handled);
  EXPECT_FALSE(clicked.window_supplied);
  EXPECT_EQ(launched_, std::vector<std::string>{"https://example.com/"});
  wv::NewWindowOutcome scripted = wv::page_opens_window("https://example.com/popup", false);
  EXPECT_TRUE(scripted.handled);
  EXPECT_FALSE(scripted.window_supplied);
  EXPECT_EQ(launched_.size(), 1u) << "a script's window.open reached the browser";
}

// ---- closing and starting again --------------------------------------------------------------

TEST_F(WebView2ShellTest, ClosingTheWindowSealsTheCookieJarAndTheNextStartSendsItsCookies) {
  // Both starts use this one configuration, so the second finds the data folder and cookie jar of
  // the first.
  config::HostConfig config = test_config();
  ASSERT_NO_FATAL_FAILURE(start(config));
  EXPECT_EQ(call("bridgeOpen", open_and_send("GET", server_.url("/set-cookie"), 1))["status"], 200);
  ::PostMessageW(window(), WM_CLOSE, 0, 0);
  // The close message is already in the queue, as run() holds this thread until the window is gone
  // and nothing could be posted from here afterwards.
  auto ran = host_->run();  // returns once the window is gone
  EXPECT_TRUE(ran) << ran.error();
  EXPECT_FALSE(::IsWindow(window()));
  stop();
  // The record outlives the host; it is cleared only by the reset in the next start().
  EXPECT_TRUE(wv::record().controller_closed);

  std::string jar = testsupport::read_file(config.cookie_jar_path());
  EXPECT_FALSE(jar.empty()) << "no cookie jar at " << config.cookie_jar_path();
  // The cookie's value must not be found in the file as plain text.
  EXPECT_EQ(jar.find("kept-across-starts"), std::string::npos) << "the jar is not sealed";

  ASSERT_NO_FATAL_FAILURE(start(config));
  json answer = call("bridgeOpen", open_and_send("GET", server_.url("/cookie"), 2));
  // Only the name and value are sent back; Path and Max-Age are instructions to the client and no
  // part of a Cookie header.
  EXPECT_EQ(answer["$bytes"], "session=kept-across-starts");
}

// ---- no usable runtime -------------------------------------------------------------------------

class MissingRuntimeTest : public WebView2ShellTest,
                           public ::testing::WithParamInterface<wv::Runtime> {};

TEST_P(MissingRuntimeTest, TheProgramSaysWhereToGetTheRuntimeAndEndsWithAnError) {
  // The fixture's start() is not used here, since it resets the double without naming a runtime
  // and expects the host to start. run() goes through the program's own path instead.
  wv::reset(GetParam());
  RunOptions options;
  options.build_config = [this]() -> Result<config::HostConfig> { return test_config(); };
  // Must exist before run(), because the message box blocks this thread until the catcher presses
  // OK.
  MessageBoxCatcher boxes;
  int status = run(options);
  EXPECT_NE(status, 0);
  // Exactly one box; the check is fatal because the next lines read the first entry.
  ASSERT_EQ(boxes.texts().size(), 1u);
  EXPECT_THAT(boxes.texts()[0], HasSubstr("Microsoft Edge WebView2 Runtime"));
  EXPECT_THAT(boxes.texts()[0], HasSubstr(kRuntimeLink));
  EXPECT_EQ(wv::record().navigations.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Runtimes, MissingRuntimeTest,
                         ::testing::Values(wv::Runtime::kMissing, wv::Runtime::kTooOld,
                                           wv::Runtime::kFailsToStart),
                         [](const auto& info) {
                           // The returned word ends the test's name, so each runtime needs a
                           // different one.
                           switch (info.param) {
                             case wv::Runtime::kMissing:
                               return "Missing";
                             case wv::Runtime::kTooOld:
                               return "TooOld";
                             default:
                               return "FailsToStart";
                           }
                         });

}  // namespace
}  // namespace velto
