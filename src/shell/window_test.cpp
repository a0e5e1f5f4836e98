// The host's window under Xvfb (run by CTest through scripts/host-xvfb):
// the entry document from the asset store, the hosted flag before the UI's first statement,
// a reload at a deep route, the command channel and the bridge from inside the page, the
// navigation rules, local storage across a restart, the window's class against the desktop
// entry, a screenshot kept as an artifact, the page's notices reaching the host's notifier,
// and the window's place kept across a restart.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/window_geometry.hpp"
#include "testsupport/loopback_server.hpp"
#include "testsupport/window_driver.hpp"

namespace {

using velto::testing::WindowDriver;
using namespace std::chrono_literals;

// The total over the whole run. A failed check doesn't stop the program, so one run reports as
// many failures as it can, and main turns the total into its exit status.
int failures = 0;

// Flushes after each line, so that the results printed so far survive if the process later crashes
// or is killed by a timeout. It returns normally on failure, so a caller that can't go on has to
// leave by itself, as check_window_place does with `return check(false, ...)`.
void check(bool ok, const std::string& what, const std::string& detail = "") {
  std::printf("%s %s%s%s\n", ok ? "ok  " : "FAIL", what.c_str(), detail.empty() ? "" : ": ",
              detail.c_str());
  std::fflush(stdout);
  if (!ok) ++failures;
}

// Keeps the click callback beside the notice, so the test can play the user's click after the
// notifier call has returned.
struct Notified {
  velto::desktop::Notice notice;
  std::function<void()> click;
};

// Wraps the UI's entry script so that its first statement records the hosted flag.
velto::Host::Probes probes(std::vector<std::string>* opened,
                           std::vector<Notified>* notified = nullptr) {
  velto::Host::Probes p;
  p.origin = [](std::string_view path, velto::shell::OriginResponse& response) {
    // Both ends of the name are tested: "/assets/index-abc.js" is changed, while
    // "/assets/index-abc.css" passes through as it is.
    if (path.starts_with("/assets/index-") && path.ends_with(".js")) {
      // Inserted at offset 0, ahead of the bundle's own statements. The `=== true` comparison
      // records false for a missing flag, so the later check can't mistake undefined for a set
      // flag.
      response.body.insert(
          0,
          "globalThis.__veltoHostedAtFirstStatement = globalThis.__VELTO_HOSTED__ === true;\n"
          "globalThis.__veltoPathAtFirstStatement = location.pathname;\n");
    }
  };
  // Records the URL instead of starting a browser. The lambda holds a bare pointer, so the vector
  // has to outlive the host that uses these probes.
  p.open_external = [opened](const std::string& url) { opened->push_back(url); };
  if (notified != nullptr) {
    p.notify = [notified](const velto::desktop::Notice& notice, std::function<void()> click) {
      notified->push_back({notice, std::move(click)});
    };
  }
  return p;
}

using velto::testing::guest_module_path;

GtkWindow* gtk_window_of(WindowDriver& w) {
  // static_cast makes no run-time check, so this helper is valid only while the host's shell
  // really is the WebKitGTK one.
  return GTK_WINDOW(static_cast<velto::shell::WebKitGtkShell&>(w.host().shell()).window());
}

velto::desktop::Rect frame_of(WindowDriver& w) {
  velto::desktop::Rect r;
  gtk_window_get_position(gtk_window_of(w), &r.x, &r.y);
  gtk_window_get_size(gtk_window_of(w), &r.width, &r.height);
  return r;
}

std::string text_of(const velto::desktop::Rect& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height) + " at (" + std::to_string(r.x) +
         ", " + std::to_string(r.y) + ")";
}

// The window closed at 1000x700 at (120, 80) reopens there; a place on a monitor that is gone
// comes back on the screen (1280x800 under host-xvfb), no smaller than the minimum.
void check_window_place(const velto::config::HostConfig& config) {
  const auto file = config.data_dir / std::string(velto::desktop::kGeometryFileName);
  // The fields are in the order x, y, width, height, so this is 1000x700 at (120, 80).
  const velto::desktop::Rect wanted{120, 80, 1000, 700};
  {
    // Each host lives in its own block. Its driver is destroyed before the geometry file is read
    // or rewritten and before the next host starts on the same folders.
    auto driver = WindowDriver::start(config);
    if (!driver) return check(false, "the host starts for the window's place", driver.error());
    WindowDriver& w = **driver;
    w.wait_loaded();
    gtk_window_move(gtk_window_of(w), wanted.x, wanted.y);
    gtk_window_resize(gtk_window_of(w), wanted.width, wanted.height);
    // Move and resize are requests to the window manager and take effect only as events are
    // processed. The loop polls for up to 50 rounds of 100 ms, about 5 s, and stops as soon as the
    // frame matches.
    for (int i = 0; i < 50 && !(frame_of(w) == wanted); ++i)
      w.pump(std::chrono::milliseconds(100));
    check(frame_of(w) == wanted, "the window moves to 1000x700 at (120, 80)", text_of(frame_of(w)));
    // gtk_window_close only queues the close request, so the loop has to be pumped afterwards for
    // the request to be handled before the driver goes away.
    gtk_window_close(gtk_window_of(w));  // as the user closes it
    w.pump(std::chrono::milliseconds(300));
  }
  // The saved file is compared with the requested place itself, so a wrong save is told apart from
  // a wrong restore in the next block.
  auto saved = velto::desktop::load_geometry(file);
  check(saved && saved->bounds == wanted && !saved->maximized, "closing saves the window's place",
        saved ? text_of(saved->bounds) : "no file");
  {
    auto driver = WindowDriver::start(config);
    if (!driver) return check(false, "the host starts again", driver.error());
    WindowDriver& w = **driver;
    w.wait_loaded();
    w.pump(std::chrono::milliseconds(300));
    check(frame_of(w) == wanted, "the window reopens at 1000x700 at (120, 80)",
          text_of(frame_of(w)));
  }
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the next host reads it. The place lies beyond a 1280x800 screen on both axes.
  std::ofstream(file, std::ios::trunc)
      << "{\"x\": 5000, \"y\": 4000, \"width\": 300, \"height\": 200, \"maximized\": false}";
  {
    auto driver = WindowDriver::start(config);
    if (!driver) return check(false, "the host starts with an off-screen place", driver.error());
    WindowDriver& w = **driver;
    w.wait_loaded();
    w.pump(std::chrono::milliseconds(300));
    velto::desktop::Rect r = frame_of(w);
    // All four edges must lie within the screen, and the size must equal the minimum exactly:
    // 300x200 is raised to the minimum and no further. The 1280 and 800 have to follow the screen
    // size that host-xvfb sets up.
    check(r.x >= 0 && r.y >= 0 && r.x + r.width <= 1280 && r.y + r.height <= 800 &&
              r.width == velto::desktop::kMinWindowWidth &&
              r.height == velto::desktop::kMinWindowHeight,
          "an off-screen place comes back on the screen at the minimum size", text_of(r));
  }
}

// The WM_CLASS of the window that holds the view: "instance class".
std::string window_class(WebKitWebView* view) {
  // The property belongs to the top-level window, not to the view's own widget. The GdkWindow is
  // null until the widget is realized, hence the test before the read.
  GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  GdkAtom type = nullptr;
  gint format = 0;
  gint length = 0;
  guchar* data = nullptr;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  bool read =
      window && gdk_property_get(window, gdk_atom_intern_static_string("WM_CLASS"),
                                 GDK_TARGET_STRING, 0, 1024, FALSE, &type, &format, &length, &data);
  G_GNUC_END_IGNORE_DEPRECATIONS
  std::string both = read ? std::string(reinterpret_cast<char*>(data), length) : "";
  // The bytes were already copied, with their explicit length, so the inner zero bytes are kept.
  // g_free accepts null, so a failed read takes the same path.
  g_free(data);
  // WM_CLASS holds two zero-terminated strings one after the other: "app\0App\0" becomes "app
  // App". Text without a zero byte, including the empty text of a failed read, is returned
  // unchanged.
  std::size_t nul = both.find('\0');
  if (nul == std::string::npos) return both;
  std::string instance = both.substr(0, nul);
  std::string rest = both.substr(nul + 1);
  return instance + " " + rest.substr(0, rest.find('\0'));
}

// A key's value in the installed desktop entry (packaging/linux).
std::string desktop_entry_value(const std::string& key) {
  // A file that can't be opened yields no lines, so it gives the same empty answer as a missing
  // key.
  std::ifstream in(VELTO_DESKTOP_ENTRY);
  for (std::string line; std::getline(in, line);) {
    // The "=" is part of the match, so "Name" doesn't pick up "Name[de]=..." or a longer key. The
    // first matching line wins, whatever section it is in.
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path screenshot = argc > 1 ? argv[1] : "window-test.png";
  // The process id keeps runs at the same time apart. The folder is emptied first because an id
  // can be reused and old local storage or geometry would change the results.
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("velto-window-test-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);

  velto::testing::LoopbackServer api(
      [](const velto::testing::ServerRequest& req, velto::testing::Connection& c) {
        // Reports what the server itself received. Every answer sets the cookie, so a first
        // request shows none and a second one shows whether it was sent back.
        if (req.target == "/api/echo") {
          c.respond(200, {{"Content-Type", "text/plain"}, {"Set-Cookie", "sid=s1; Path=/"}},
                    req.method + " " + req.body + " cookie=" + req.header("cookie") +
                        " origin=" + req.header("origin"));
        } else if (req.target == "/api/size") {
          // A checksum that depends on byte order: the bytes 1, 2 give 1 * 31 + 2 = 33, while 2, 1
          // give 63. The 24-bit mask keeps each step well below the 32-bit limit.
          unsigned sum = 0;
          for (char ch : req.body)
            sum = (sum * 31 + static_cast<unsigned char>(ch)) & 0xffffff;
          c.respond(200, {{"Content-Type", "text/plain"}},
                    std::to_string(req.body.size()) + " " + std::to_string(sum));
        } else {
          c.respond(404, {}, "missing");
        }
      });
  auto origin = velto::net::parse_origin(api.origin());
  auto config = velto::testing::config_under(root, {*origin});
  if (!config) {
    std::fprintf(stderr, "config: %s\n", config.error().c_str());
    return 1;
  }

  // The probes keep raw pointers to these vectors, so they are declared outside the block and
  // outlive the driver.
  std::vector<std::string> opened;
  std::vector<Notified> notified;
  {
    auto driver = WindowDriver::start(*config, probes(&opened, &notified));
    if (!driver) {
      std::fprintf(stderr, "start: %s\n", driver.error().c_str());
      return 1;
    }
    WindowDriver& w = **driver;
    check(w.wait_loaded(), "the entry document loads");
    // A finished load doesn't mean that the script has rendered, so this waits for the first child
    // of #root.
    check(w.wait_for("document.getElementById('root') && "
                     "document.getElementById('root').childElementCount > 0"),
          "the UI mounts into #root");
    // The entry has one name while the window has two, so both must equal it: StartupWMClass=app
    // needs "app app".
    std::string wm_class = desktop_entry_value("StartupWMClass");
    check(!wm_class.empty() && window_class(w.view()) == wm_class + " " + wm_class,
          "the window's WM_CLASS is the desktop entry's StartupWMClass", window_class(w.view()));
    // Results of eval are compared as JSON text: a boolean is bare, while a string carries its
    // quotes, as in the href check below.
    check(*w.eval("return globalThis.__veltoHostedAtFirstStatement;") == "true",
          "the hosted flag is true when the UI's first statement runs");
    check(*w.eval("return location.origin + '|' + document.title.length;") != "\"null|0\"",
          "document has an origin");
    check(*w.eval("return location.href;") == "\"velto://localhost/\"",
          "the document lives at velto://localhost/");
    check(*w.eval("return __VELTO_HOST__.origins.api;") == "\"" + api.origin() + "\"",
          "the host exposes the API origin");
    check(*w.eval("return getComputedStyle(document.body).backgroundColor !== '';") == "true",
          "the style sheet applies");

    // The script catches the rejection and returns its message, so a refusal arrives as an
    // ordinary value and its exact text can be compared.
    auto refused = w.eval(
        "try { await __VELTO_HOST__.invoke('bridgeOpen', {method: 'GET', url: "
        "'https://evil.example/x', headers: []});"
        " return 'opened'; } catch (e) { return e.message; }");
    check(refused &&
              *refused == "\"url not allowed on the configured scope: https://evil.example/x\"",
          "the bridge refuses an outside URL with its text", refused ? *refused : refused.error());
    auto unknown = w.eval(
        "try { await __VELTO_HOST__.invoke('readFile', {path: '/etc/passwd'}); return 'ran'; }"
        " catch (e) { return e.message; }");
    check(unknown && *unknown == "\"unknown operation: readFile\"",
          "unknown operations are refused", unknown ? *unknown : unknown.error());

    // This path is spliced into the import() calls of the two bridgeFetch scripts below, so both
    // depend on it.
    std::string module = velto::testing::guest_module_path();
    check(!module.empty(), "the guest side of the bridge is in the asset store", module);
    // The bytes 104, 105 spell "hi". The first request must show no cookie and the second sid=s1,
    // which shows that the cookie set by the first answer was stored. The last element,
    // document.cookie, must stay empty because page script isn't to see it.
    auto fetched =
        w.eval("const { bridgeFetch } = await import('" + module +
               "');"
               "const r = await bridgeFetch(__VELTO_HOST__.origins.api + '/api/echo',"
               "  { method: 'POST', body: new Uint8Array([104, 105]) });"
               "const again = await bridgeFetch(__VELTO_HOST__.origins.api + '/api/echo', { "
               "method: 'POST', body: 'x' });"
               "return [r.status, await r.text(), await again.text(), document.cookie];");
    std::string expect_fetch =
        "[200,\"POST hi cookie= origin=velto://localhost\",\"POST x cookie=sid=s1 "
        "origin=velto://localhost\",\"\"]";
    check(fetched && *fetched == expect_fetch,
          "bridgeFetch round trip with cookies kept from the page",
          fetched ? *fetched : fetched.error());

    // A large request body reaches the host whole (read off the main loop, not copied back).
    constexpr std::size_t kLarge = 16 * 1024 * 1024;
    // The same sum as in the /api/size handler, over the same bytes as the page builds, so the
    // factor 31, the mask and the 251 must be changed together. The pattern doesn't line up with
    // blocks of a power of two: 65536 % 251 is 25, so neighbouring 64 KiB blocks differ and a swap
    // changes the data.
    unsigned expect_sum = 0;
    for (std::size_t i = 0; i < kLarge; ++i)
      expect_sum = (expect_sum * 31 + static_cast<unsigned char>(i % 251)) & 0xffffff;
    auto large = w.eval("const { bridgeFetch } = await import('" + module +
                            "');"
                            "const body = new Uint8Array(" +
                            std::to_string(kLarge) +
                            ");"
                            "for (let i = 0; i < body.length; i++) body[i] = i % 251;"
                            "const r = await bridgeFetch(__VELTO_HOST__.origins.api + '/api/size',"
                            "  { method: 'POST', body });"
                            "return await r.text();",
                        60s);
    // The length, 16777216, reveals a cut body, and the sum reveals altered or reordered bytes.
    check(
        large && *large == "\"" + std::to_string(kLarge) + " " + std::to_string(expect_sum) + "\"",
        "a 16 MiB request body arrives whole", large ? *large : large.error());

    // The documents' policy: no inline script, and the answers carry it.
    auto policy = w.eval(
        "const s = document.createElement('script'); s.textContent = 'window.__inlineRan = true;';"
        "document.head.appendChild(s);"
        "const r = await fetch(location.origin + '/');"
        "return [window.__inlineRan === true, "
        "(r.headers.get('content-security-policy') || '').includes(\"object-src 'none'\")];");
    // An inline script that is allowed runs as soon as it is inserted, so the flag can be read
    // without waiting. A missing header is read as empty text and gives false instead of an
    // exception.
    check(policy && *policy == "[false,true]",
          "the asset origin's documents carry the policy and run no inline script",
          policy ? *policy : policy.error());

    // Script cannot read the clipboard.
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "clipboard-secret", -1);
    // The paste runs from a timer, apart from the eval call that sets it up, so the script acts
    // without a user's gesture.
    w.eval(
        "setTimeout(() => { const t = document.createElement('textarea');"
        " document.body.appendChild(t); t.focus();"
        " window.__pasted = [document.execCommand('paste'), t.value]; t.remove(); }, 1200);"
        "return true;");
    // Long enough for the 1200 ms timer to fire, with 600 ms to spare.
    w.pump(1800ms);
    auto pasted = w.eval("return window.__pasted || null;");
    check(pasted && pasted->find("clipboard-secret") == std::string::npos,
          "page script does not read the clipboard", pasted ? *pasted : pasted.error());

    // The second start below reads this key back, so the name and value must match there.
    check(*w.eval("localStorage.setItem('velto-window-test', 'kept'); return true;") == "true",
          "local storage writes");
    // pushState changes the path without loading a document, so the navigation checks that follow
    // compare the origin and not the full address.
    check(*w.eval("history.pushState({}, '', '/discover'); return location.pathname;") ==
              "\"/discover\"",
          "the history interface works on the asset origin");

    // Leaving the origin: the window stays, the link goes to the system's browser.
    w.eval("location.href = 'https://example.com/away'; return true;");
    w.pump(500ms);
    check(*w.eval("return location.origin;") == "\"velto://localhost\"",
          "the window does not navigate away");
    // A _blank link and window.open are separate ways to ask for a new window. Each uses its own
    // host name, so the list shows which one arrived.
    w.eval(
        "const a = document.createElement('a'); a.href = 'https://example.org/new'; a.target = "
        "'_blank';"
        "document.body.appendChild(a); a.click(); a.remove(); return "
        "window.open('https://example.net/') === null;");
    w.eval("location.href = 'file:///etc/passwd'; return true;");
    w.pump(500ms);
    // The flags gather over the whole list, so neither the order of the URLs nor a repeated one
    // matters.
    bool com = false, org = false, net = false, file = false;
    for (const auto& u : opened) {
      com = com || u == "https://example.com/away";
      org = org || u == "https://example.org/new";
      net = net || u == "https://example.net/";
      file = file || u.starts_with("file:");
    }
    check(com && org && net && !file, "web links open in the browser, other schemes are dropped",
          std::to_string(opened.size()) + " opened");
    check(*w.eval("return location.origin;") == "\"velto://localhost\"",
          "still on the asset origin");

    // Script alone never opens the browser: a frame it makes, or a navigation from a timer long
    // after any user action.
    std::size_t opened_before = opened.size();
    // The frame starts loading at once and the timer fires after 1.5 s, so the 2.5 s pump covers
    // both attempts.
    w.eval(
        "const f = document.createElement('iframe'); f.src = 'https://example.org/framed';"
        "document.body.appendChild(f);"
        "setTimeout(() => { location.href = 'https://example.org/timer'; }, 1500);"
        "return true;");
    w.pump(2500ms);
    std::string extra;
    for (std::size_t i = opened_before; i < opened.size(); ++i)
      extra += opened[i] + " ";
    check(opened.size() == opened_before, "frames and script-only navigations are dropped", extra);
    check(*w.eval("return location.origin;") == "\"velto://localhost\"",
          "still on the asset origin after script navigations");

    // A notice the page asks for reaches the notifier; a click hands its chat's path back to the
    // page as a host event (the app's router opens it). Bad notices are refused.
    auto notice = w.eval(
        "window.addEventListener('velto-host', (e) => { window.__veltoHostEvent = e.detail; });"
        "const bad = [];"
        "for (const args of [{tag: 'c1', title: 'Nova', body: 'x', path: '/nowhere'},"
        "  {tag: 'c1', title: 'Nova', body: 'x', path: 'https://evil.example/'},"
        "  {tag: 'c 1', title: 'Nova', body: 'x', path: '/inbox/c1'},"
        "  {tag: 'c1', title: '', body: 'x', path: '/inbox/c1'}]) {"
        "  try { await __VELTO_HOST__.invoke('desktopNotify', args); bad.push('shown'); }"
        "  catch (e) { bad.push(e.message); } }"
        "const shown = await __VELTO_HOST__.invoke('desktopNotify',"
        "  {tag: 'c1', title: 'Nova Rae', body: 'see you at the show', path: '/inbox/c1'});"
        "return [shown, bad.filter((m) => m === 'shown').length];");
    // The four bad calls have, in turn, an unknown path, an outside URL, a tag with a space and an
    // empty title. Each adds its error text or 'shown' to the list, and the 0 counts the ones
    // shown.
    check(notice && *notice == "[true,0]", "the page's notice is shown and bad ones are refused",
          notice ? *notice : notice.error());
    // Exactly one entry also proves that no refused notice got as far as the notifier.
    check(notified.size() == 1 && notified[0].notice.title == "Nova Rae" &&
              notified[0].notice.body == "see you at the show" && notified[0].notice.tag == "c1",
          "the notifier gets the sender's name and the preview",
          std::to_string(notified.size()) + " notice(s)");
    // Calls the stored callback in place of a real click. The guard keeps a missing notice a
    // counted failure and not a crash.
    if (!notified.empty()) notified[0].click();
    check(w.wait_for("window.__veltoHostEvent && window.__veltoHostEvent.type === 'open' && "
                     "window.__veltoHostEvent.path === '/inbox/c1'"),
          "a click on the notice asks the page to open the chat");

    // A reload at a deep route starts the UI again there.
    w.load("velto://localhost/library");
    check(w.wait_loaded(), "a load at /library finishes");
    check(w.wait_for("document.getElementById('root').childElementCount > 0"),
          "the UI mounts again at /library");
    // The globals belong to the new document, so this value can come only from the script's second
    // run and not from the first load.
    check(*w.eval("return globalThis.__veltoPathAtFirstStatement;") == "\"/library\"",
          "the UI starts at /library");
    check(*w.eval("return globalThis.__veltoHostedAtFirstStatement;") == "true",
          "the hosted flag is set again");
    // Gives the mounted page time to settle before the picture is taken.
    w.pump(1500ms);
    auto shot = w.snapshot(screenshot);
    check(shot.ok(), "a screenshot is kept", shot.ok() ? screenshot.string() : shot.error());
  }

  // A restart keeps local storage.
  {
    // The same configuration means the same folders, which is what lets stored data carry over. No
    // notifier list is passed, so the notify probe stays unset.
    auto driver = WindowDriver::start(*config, probes(&opened));
    if (!driver) {
      // Unlike a failed first start, which ends the program, this one is counted and the window's
      // place is still checked.
      check(false, "the host starts a second time", driver.error());
    } else {
      check((*driver)->wait_loaded(), "the second start loads");
      auto kept = (*driver)->eval("return localStorage.getItem('velto-window-test');");
      check(kept && *kept == "\"kept\"", "local storage survives a restart",
            kept ? *kept : kept.error());
    }
  }

  // Runs once both hosts above are gone, since it starts three more on the same folders.
  check_window_place(*config);

  std::filesystem::remove_all(root);
  std::printf("%d failure(s)\n", failures);
  // The count itself isn't returned, because exit statuses keep only 8 bits and 256 failures would
  // read as success.
  return failures == 0 ? 0 : 1;
}
