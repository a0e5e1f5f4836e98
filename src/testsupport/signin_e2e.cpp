// End to end inside the host against the stand-in service (scripts/host-e2e starts it):
// log in through the UI, the session cookie stays out of the document, the jar is written, the
// inbox updates live over the realtime socket, and after a restart of the host the user is still
// signed in; the jar on disk is sealed (with the desktop's secret store) or the owner-only clear
// file (without one); a tampered jar is set aside and the host starts signed out.
//   velto_signin_e2e API_ORIGIN STORAGE_ORIGIN STREAMING_ORIGIN ARTIFACT_DIR [sealed|clear]
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/aes_gcm.hpp"
#include "testsupport/files.hpp"
#include "testsupport/window_driver.hpp"

namespace {

int failures = 0;

void check(bool ok, const std::string& what, const std::string& detail = "") {
  std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", what.c_str(), detail.empty() ? "" : ": ",
              detail.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

constexpr const char* kMounted =
    "document.getElementById('root') && document.getElementById('root').childElementCount > 0";

std::string guest_module_path() {
  const auto& table = velto::assets::embedded_asset_table();
  for (std::uint32_t i = 0; i < table.slot_count; ++i) {
    std::string_view key = table.slots[i].key_view();
    if (key.starts_with("/assets/dist-js-")) return std::string(key);
  }
  return "";
}

// The signed-in user's email as the service sees it through the bridge (JSON), or null.
velto::Result<std::string> session_email(velto::testing::WindowDriver& w) {
  return w.eval("const { bridgeFetch } = await import('" + guest_module_path() + "');" +
                "const res = await bridgeFetch(__VELTO_HOST__.origins.api + '/api/session');"
                "const body = await res.json();"
                "return (body && body.success && body.result && body.result.user) ? "
                "body.result.user.email : null;");
}

// A request of the signed-in account through the bridge; the answer's JSON text, or null.
velto::Result<std::string> bridged(velto::testing::WindowDriver& w, const std::string& method,
                                   const std::string& path, const std::string& body_js = "null") {
  return w.eval("const { bridgeFetch } = await import('" + guest_module_path() + "');" +
                "const body = " + body_js + ";" +
                "const res = await bridgeFetch(__VELTO_HOST__.origins.api + '/api" + path +
                "', { method: '" + method +
                "', headers: body ? { 'content-type': 'application/json', "
                "'x-requested-via': 'veltowebapp' } : {}, body: body ? JSON.stringify(body) : "
                "undefined });"
                "return await res.json();");
}

// With the page on /inbox, a message the same account posts through the bridge into one of its
// direct chats shows in that chat's row without a reload: only the realtime socket brings it.
void check_live_inbox(velto::testing::WindowDriver& w, const std::string& asset_origin) {
  auto chat = bridged(w, "GET", "/inbox");
  auto pick = chat ? w.eval("const body = " + *chat + R"JS(;
      const dm = ((body.result && body.result.inbox) || []).find((c) => c.conversationType === 'dm' && c.otherUser);
      return dm ? { id: dm.id, name: dm.otherUser.displayName || dm.otherUser.username } : null;
    )JS")
                   : chat;
  check(pick && *pick != "null", "the account has a direct chat", pick ? *pick : pick.error());
  if (!pick || *pick == "null") return;
  const std::string target = "const target = " + *pick + ";";
  const std::string rows =
      "[...document.querySelectorAll('section[aria-labelledby=\"messages-title\"] li')]";

  w.load(asset_origin + "/inbox");
  check(
      w.wait_loaded() && w.wait_for("(() => { " + target + " return " + rows +
                                        ".some((li) => li.textContent.includes(target.name)); })()",
                                    std::chrono::seconds(30)),
      "the inbox shows the chat's row");
  // Gone if the page loads again.
  (void)w.eval("window.__veltoSameDocument = true; return true;");

  // The socket opens after a ticket request: give it a moment, and post again a few times in case
  // a message went out before it opened (that one would only show after a reload).
  bool shown = false;
  for (int attempt = 1; attempt <= 3 && !shown; ++attempt) {
    w.pump(std::chrono::seconds(3));
    const std::string text =
        "live from the host " + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    auto sent = bridged(w, "POST", "/messages/create",
                        "{ conversationId: (" + *pick + ").id, clientId: 'host_e2e_" +
                            std::to_string(::getpid()) + "_" + std::to_string(attempt) +
                            "', kind: 'text', text: '" + text + "' }");
    check(sent && sent->find("\"success\":true") != std::string::npos,
          "a message is posted through the bridge (attempt " + std::to_string(attempt) + ")",
          sent ? sent->substr(0, 200) : sent.error());
    shown = w.wait_for("(() => { " + target + " return " + rows +
                           ".some((li) => li.textContent.includes(target.name) && "
                           "li.textContent.includes('" +
                           text + "')); })()",
                       std::chrono::seconds(8));
  }
  check(shown, "the message shows in the chat's row without a reload");
  auto same = w.eval("return window.__veltoSameDocument === true;");
  check(same && *same == "true", "the page was not loaded again", same ? *same : same.error());
  auto cookies = w.eval("return document.cookie;");
  check(cookies && *cookies == "\"\"", "the document still holds no cookie",
        cookies ? *cookies : "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: velto_signin_e2e API STORAGE STREAMING ARTIFACT_DIR\n");
    return 2;
  }
  std::vector<velto::net::Origin> origins;
  for (int i = 1; i <= 3; ++i) {
    auto o = velto::net::parse_origin(argv[i]);
    if (!o) {
      std::fprintf(stderr, "%s\n", o.error().c_str());
      return 2;
    }
    origins.push_back(*o);
  }
  std::filesystem::path artifacts = argv[4];
  const bool sealed = argc > 5 && std::string(argv[5]) == "sealed";
  auto root =
      std::filesystem::temp_directory_path() / ("velto-signin-e2e-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  auto config = velto::testing::config_under(root, origins);
  if (!config) return 1;
  config->origins = {origins[0], origins[1], origins[2]};

  {
    auto driver = velto::testing::WindowDriver::start(*config);
    if (!driver) {
      std::fprintf(stderr, "%s\n", driver.error().c_str());
      return 1;
    }
    auto& w = **driver;
    check(w.wait_loaded() && w.wait_for(kMounted), "the UI starts");
    check(*session_email(w) == "null", "the user starts signed out");
    w.load(config->asset_origin + "/login");
    check(w.wait_loaded() && w.wait_for("document.querySelector('input[type=password]')"),
          "the log-in screen shows");
    auto typed = w.eval(R"JS(
      const set = (el, v) => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, v);
        el.dispatchEvent(new Event('input', { bubbles: true }));
      };
      set(document.querySelector('input[type=email]'), 'demo@velto.test');
      set(document.querySelector('input[type=password]'), 'listen-underground');
      const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Log in');
      button.click();
      return Boolean(button);
    )JS");
    check(typed && *typed == "true", "the log-in form is filled and sent");
    check(w.wait_for(
              "location.pathname !== '/login' && !document.querySelector('input[type=password]')",
              std::chrono::seconds(30)),
          "the log-in screen goes away");
    auto email = session_email(w);
    check(email && *email == "\"demo@velto.test\"", "the service knows the signed-in user",
          email ? *email : email.error());
    auto cookies = w.eval("return document.cookie;");
    check(cookies && *cookies == "\"\"", "no cookie of the bridge reaches the document",
          cookies ? *cookies : "");
    w.pump(std::chrono::seconds(2));
    w.snapshot(artifacts / "signed-in.png");
    check_live_inbox(w, config->asset_origin);
    w.snapshot(artifacts / "inbox-live.png");
  }
  const std::filesystem::path jar_path = config->cookie_jar_path();
  std::string jar = velto::testsupport::read_file(jar_path);
  check(!jar.empty(), "the jar is written");
  if (sealed) {
    check(velto::platform::is_sealed(jar) && jar.find(origins[0].host) == std::string::npos &&
              jar.find("Netscape") == std::string::npos,
          "the jar on disk is sealed: no cookie text");
  } else {
    check(jar.find(origins[0].host) != std::string::npos,
          "without a secret store the jar holds the service's cookies in the clear");
    check((std::filesystem::status(jar_path).permissions() & std::filesystem::perms::all) ==
              (std::filesystem::perms::owner_read | std::filesystem::perms::owner_write),
          "the clear jar is readable by its owner only");
  }
  {
    auto driver = velto::testing::WindowDriver::start(*config);
    if (!driver) {
      check(false, "the host starts again", driver.error());
    } else {
      auto& w = **driver;
      check(w.wait_loaded() && w.wait_for(kMounted), "the UI starts again");
      auto email = session_email(w);
      check(email && *email == "\"demo@velto.test\"", "after a restart the user is still signed in",
            email ? *email : email.error());
      check(w.wait_for("!document.querySelector('input[type=password]') && "
                       "!location.pathname.startsWith('/login')"),
            "the UI does not ask to log in again");
      w.pump(std::chrono::seconds(3));
      w.snapshot(artifacts / "after-restart.png");
    }
  }

  // A jar changed on disk: set aside, and the host starts signed out.
  std::string tampered = velto::testsupport::read_file(jar_path);
  tampered[tampered.size() / 2] = static_cast<char>(tampered[tampered.size() / 2] ^ 0x20);
  std::ofstream(jar_path, std::ios::binary | std::ios::trunc) << tampered;
  {
    auto driver = velto::testing::WindowDriver::start(*config);
    if (!driver) {
      check(false, "the host starts with a tampered jar", driver.error());
    } else {
      auto& w = **driver;
      check(w.wait_loaded() && w.wait_for(kMounted), "the UI starts with a tampered jar");
      auto email = session_email(w);
      check(email && *email == "null", "with a tampered jar the user starts signed out",
            email ? *email : email.error());
      check(
          w.wait_for("[...document.querySelectorAll('a, button')].some((e) => "
                     "e.textContent.trim() === 'Log in') && !location.pathname.startsWith('/home')",
                     std::chrono::seconds(30)),
          "the UI offers to log in");
      w.snapshot(artifacts / "tampered-jar.png");
    }
  }
  std::filesystem::path aside = jar_path;
  aside += ".damaged";
  check(velto::testsupport::read_file(aside) == tampered, "the tampered jar is set aside");
  std::filesystem::remove_all(root);
  std::printf("%d failure(s)\n", failures);
  return failures == 0 ? 0 : 1;
}
