// End to end inside the host against the stand-in service (scripts/host-e2e starts it):
// log in through the UI, the session cookie stays out of the document, the jar is written, the
// inbox updates live over the realtime socket, a later launch of the program with a velto:// link
// opens that track in this window, and after a restart of the host the user is still signed in;
// the jar on disk is sealed (with the desktop's secret store) or the owner-only clear file
// (without one); a tampered jar is set aside and the host starts signed out.
//   velto_signin_e2e API_ORIGIN STORAGE_ORIGIN STREAMING_ORIGIN ARTIFACT_DIR [sealed|clear]
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "lib/single_instance.hpp"
#include "platform/aes_gcm.hpp"
#include "testsupport/e2e_checks.hpp"
#include "testsupport/files.hpp"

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

// In the desktop app a chat's header has a bell that mutes its notifications, kept on this
// computer.
void check_chat_mute(velto::testing::WindowDriver& w, const std::string& asset_origin) {
  auto inbox = bridged(w, "GET", "/inbox");
  auto id = inbox ? w.eval("const body = " + *inbox +
                           "; const c = ((body.result && body.result.inbox) || [])[0];"
                           "return c ? String(c.id) : null;")
                  : inbox;
  if (!id || *id == "null") return check(false, "the account has a chat to mute");
  w.load(asset_origin + "/inbox/" + id->substr(1, id->size() - 2));
  const std::string bell = "document.querySelector('button[aria-label=\"Mute notifications\"]')";
  bool shown = w.wait_loaded() && w.wait_for(bell + " && " + bell + ".ariaPressed === 'false'");
  auto muted =
      shown ? w.eval(bell +
                     ".click(); await new Promise((r) => setTimeout(r, 100));"
                     "return [" +
                     bell + ".ariaPressed, localStorage.getItem('velto-muted-chats') || ''];")
            : velto::Result<std::string>(velto::Error{"no bell"});
  check(muted && muted->starts_with("[\"true\"") &&
            muted->find(id->substr(1, id->size() - 2)) != std::string::npos,
        "the chat's bell mutes its notifications and the choice is kept", muted ? *muted : "");
}

struct Launch {
  int status = -1;
  std::string errors;
};

// Runs the program itself (a later launch) with one argument and the test's data folders, while
// this window's main loop keeps turning; its exit status and standard error.
Launch launch_program(velto::testing::WindowDriver& w, const std::filesystem::path& root,
                      const std::string& argument) {
  std::string program = VELTO_PROGRAM;
  const char* args[] = {program.c_str(), argument.c_str(), nullptr};
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "XDG_DATA_HOME", (root / "data").c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_CACHE_HOME", (root / "cache").c_str(), TRUE);
  GPid pid = 0;
  gint err_fd = -1;
  GError* error = nullptr;
  Launch out;
  bool spawned =
      g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(args), env, G_SPAWN_DO_NOT_REAP_CHILD,
                               nullptr, nullptr, &pid, nullptr, nullptr, &err_fd, &error);
  g_strfreev(env);
  if (!spawned) {
    out.errors = error != nullptr ? error->message : "spawn failed";
    g_clear_error(&error);
    return out;
  }
  // Shared with the watch, which may outlive a launch that hangs.
  using Ended = std::shared_ptr<std::pair<bool, int>>;
  Ended ended = std::make_shared<std::pair<bool, int>>(false, -1);
  g_child_watch_add_full(
      G_PRIORITY_DEFAULT, pid,
      [](GPid child, gint status, gpointer data) {
        auto& state = **static_cast<Ended*>(data);
        state.first = true;
        state.second = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        g_spawn_close_pid(child);
      },
      new Ended(ended), [](gpointer data) { delete static_cast<Ended*>(data); });
  for (int i = 0; i < 300 && !ended->first; ++i)
    w.pump(std::chrono::milliseconds(20));
  out.status = ended->first ? ended->second : -1;
  char buffer[4096];
  ssize_t n = ::read(err_fd, buffer, sizeof buffer);
  if (n > 0) out.errors.assign(buffer, static_cast<std::size_t>(n));
  ::close(err_fd);
  return out;
}

// A later launch with velto://tracks/<id> hands the link to this window, which opens the track's
// page through its router (no reload) and shows it; the later launch ends with status 0. A link
// the app does not open is refused and logged, and the window stays where it is.
void check_launch_link(velto::testing::WindowDriver& w, const velto::config::HostConfig& config,
                       const std::filesystem::path& root) {
  auto found = bridged(w, "GET", "/music/velto/search?q=a&limit=1");
  auto pick = found ? w.eval("const body = " + *found + R"JS(;
      const t = ((body.result && body.result.tracks) || [])[0];
      return t ? { id: String(t.id), name: t.name || t.title || '' } : null;
    )JS")
                    : found;
  check(pick && *pick != "null", "the service has a track to link to", pick ? *pick : pick.error());
  if (!pick || *pick == "null") return;
  auto id = w.eval("return (" + *pick + ").id;");
  std::string track_id = id ? id->substr(1, id->size() - 2) : "";

  auto instance = velto::SingleInstance::claim(config.data_dir);
  check(instance && (*instance)->first(), "the window holds the data folder");
  if (!instance || !(*instance)->first()) return;
  (*instance)->listen([&w](const std::string& link) { w.host().desktop().open_link(link); });
  w.load(config.asset_origin + "/home");
  w.wait_loaded();
  (void)w.eval("window.__veltoSameDocument = true; return true;");

  using std::chrono::milliseconds;
  auto ms_since = [](std::chrono::steady_clock::time_point t) {
    return std::to_string(
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - t).count());
  };
  auto started = std::chrono::steady_clock::now();
  Launch later = launch_program(w, root, "velto://tracks/" + track_id);
  std::string launch_ms = ms_since(started);
  check(later.status == 0, "the later launch ends with status 0", later.errors);
  const std::string on_track = "location.pathname === '/tracks/" + track_id + "'";
  auto handed = std::chrono::steady_clock::now();
  bool moved = w.wait_for(on_track, std::chrono::seconds(2));
  check(moved, "the first window is on the track's page within 2 s",
        "the later launch ran " + launch_ms + " ms, the page moved " + ms_since(handed) +
            " ms after it ended");
  bool titled = w.wait_for("(() => { const t = " + *pick + "; return " + on_track +
                               " && t.name && document.title === t.name + ' · Velto Music'; })()",
                           std::chrono::seconds(15));
  auto title = w.eval("return document.title;");
  check(titled, "its title names the track", title ? *title : title.error());
  auto same = w.eval("return window.__veltoSameDocument === true;");
  check(same && *same == "true", "the page opened through the router, without a reload");

  Launch refused = launch_program(w, root, "velto://tracks/..%2F..%2Fsettings");
  w.pump(std::chrono::milliseconds(500));
  check(refused.status == 0 && refused.errors.find("refused the link") != std::string::npos,
        "a link to no page of the app is refused and logged", refused.errors);
  auto still = w.eval("return " + on_track + ";");
  check(still && *still == "true", "the window stays on the track after a refused link");
}

}  // namespace

int main(int argc, char** argv) {
  auto setup = velto::testing::e2e_setup(argc, argv, "velto-signin-e2e");
  if (!setup) return 2;
  auto* config = &setup->config;
  const auto& origins = setup->config.capability.http_scope;
  const auto& artifacts = setup->artifacts;
  const auto& root = setup->root;
  const bool sealed = argc > 5 && std::string(argv[5]) == "sealed";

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
    check_launch_link(w, *config, root);
    w.snapshot(artifacts / "launch-link.png");
    w.load(config->asset_origin + "/settings");
    check(
        w.wait_loaded() && w.wait_for("[...document.querySelectorAll('button')].some((b) => "
                                      "b.getAttribute('aria-label') === 'Message notifications' && "
                                      "b.getAttribute('aria-pressed') === 'true')"),
        "the desktop app's settings offer message notifications, on by default");
    (void)w.eval(
        "document.querySelector('[aria-label=\"Message notifications\"]')"
        ".scrollIntoView({block: 'center'}); return true;");
    w.pump(std::chrono::milliseconds(300));
    w.snapshot(artifacts / "settings-notifications.png");
    check_chat_mute(w, config->asset_origin);
    w.snapshot(artifacts / "chat-mute.png");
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
  std::printf("%d failure(s)\n", velto::testing::failure_count());
  return velto::testing::failure_count() == 0 ? 0 : 1;
}
