// End to end inside the host against the stand-in service (scripts/host-e2e starts it):
// log in through the UI, the session cookie stays out of the document, the jar is written, the
// inbox updates live over the realtime socket, and after a restart of the host the user is still
// signed in.
//   velto_signin_e2e API_ORIGIN STORAGE_ORIGIN STREAMING_ORIGIN ARTIFACT_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "testsupport/e2e_checks.hpp"

namespace {

using velto::testing::bridged;
using velto::testing::check;

constexpr const char* kMounted =
    "document.getElementById('root') && document.getElementById('root').childElementCount > 0";

// The signed-in user's email as the service sees it through the bridge (JSON), or null.
velto::Result<std::string> session_email(velto::testing::WindowDriver& w) {
  return w.eval("const { bridgeFetch } = await import('" + velto::testing::guest_module_path() +
                "');" +
                "const res = await bridgeFetch(__VELTO_HOST__.origins.api + '/api/session');"
                "const body = await res.json();"
                "return (body && body.success && body.result && body.result.user) ? "
                "body.result.user.email : null;");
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
  auto setup = velto::testing::e2e_setup(argc, argv, "velto-signin-e2e");
  if (!setup) return 2;
  auto* config = &setup->config;
  const auto& origins = setup->config.capability.http_scope;
  const auto& artifacts = setup->artifacts;
  const auto& root = setup->root;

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
  std::ifstream jar(config->cookie_jar_path());
  std::stringstream text;
  text << jar.rdbuf();
  check(text.str().find(origins[0].host) != std::string::npos,
        "the jar holds the service's cookies");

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
  std::filesystem::remove_all(root);
  std::printf("%d failure(s)\n", velto::testing::failure_count());
  return velto::testing::failure_count() == 0 ? 0 : 1;
}
