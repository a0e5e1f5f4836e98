// A long session in the real window against the living stand-in service (bench/soak/run starts
// it): signed in, the page pages the home feed every 10 s, a queue plays on repeat, a chat is
// opened that receives messages, post pages, the comments panel and the create sheet open and
// close, all in one document. Every minute it records the host's and the web processes' resident
// memory, the page's JS heap (when the web view reports it), the DOM's node count, the bridge's
// open resources and the live sockets of the host and its web processes; at the end the slope
// after the warm-up and the end-to-start ratio of each. Run under Xvfb. Figures only.
//   velto_bench_soak API STORAGE STREAMING   (VELTO_SOAK_MINUTES, default 20; VELTO_SOAK_WARMUP, 3)
#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "paint_probe.hpp"
#include "testsupport/e2e_checks.hpp"

namespace {

// Unset, non-numeric, zero and negative values all give the fallback, so VELTO_SOAK_WARMUP=0 still
// means 3 minutes. Text after leading digits is ignored: "15x" gives 15.
int setting(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// Sockets open in a process (its fd table's "socket:[…]" entries).
long sockets_of(pid_t pid) {
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  DIR* fds = opendir(dir.c_str());
  // A process that has ended since it was listed has no such folder and counts as no sockets.
  if (fds == nullptr) return 0;
  long n = 0;
  char target[64];
  while (dirent* e = readdir(fds)) {
    // `readlink` writes no terminator, so the view below is built from `len`. The entries "." and
    // ".." are not links, fail with -1 and are not counted. A target longer than 63 bytes is cut,
    // which leaves its prefix intact.
    ssize_t len = ::readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
    if (len > 0 && std::string_view(target, static_cast<std::size_t>(len)).starts_with("socket:"))
      ++n;
  }
  closedir(fds);
  return n;
}

// The page side: in-app navigation and the scenario's steps, installed once in the document.
const char* kScenario = R"JS(
if (!window.__soak) {
  const until = async (test, ms = 6000) => {
    const end = performance.now() + ms;
    for (;;) {
      const value = test();
      if (value) return value;
      if (performance.now() > end) return null;
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  const go = (url) => {
    if (location.pathname === url) return;
    const idx = ((history.state && history.state.idx) || 0) + 1;
    history.pushState({ usr: null, key: Math.random().toString(36).slice(2, 10), idx }, '', url);
    dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
  };
  const button = (label, within = document) => within.querySelector(`button[aria-label="${label}"]`);
  const soak = { until, pause, go, button, failures: {}, done: {} };
  soak.note = (step, ok) => {
    const table = ok ? soak.done : soak.failures;
    table[step] = (table[step] || 0) + 1;
  };
  soak.feed = async () => {
    soak.go('/home');
    const feed = await until(() => document.querySelector('[role="feed"][aria-label="Home feed"]'));
    if (!feed) return soak.note('feed', false);
    for (let i = 0; i < 3; i += 1) {
      const next = button('Next post');
      if (next && !next.disabled) next.click();
      else if (button('Refresh feed')) button('Refresh feed').click();
      await pause(400);
    }
    soak.note('feed', true);
  };
  soak.comments = async () => {
    const open = await until(() => [...document.querySelectorAll('button[aria-label="Comments"]')].find((b) => b.offsetParent));
    if (!open) return soak.note('comments', false);
    open.click();
    const close = await until(() => button('Close comments'));
    if (close) close.click();
    soak.note('comments', Boolean(close && (await until(() => !button('Close comments')))));
  };
  soak.post = async (id) => {
    soak.go('/p/' + encodeURIComponent(id));
    const shown = await until(() => document.querySelector('main h1, [role="dialog"], article'));
    await pause(800);
    history.back();
    soak.note('post page', Boolean(shown && (await until(() => location.pathname === '/home'))));
  };
  soak.sheet = async () => {
    const create = await until(() => button('Create'));
    if (!create) return soak.note('create sheet', false);
    create.click();
    const dialog = await until(() => document.querySelector('[role="dialog"]'));
    if (dialog) {
      (document.activeElement || dialog).dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    }
    soak.note('create sheet', Boolean(dialog && (await until(() => !document.querySelector('[role="dialog"]')))));
  };
  soak.chat = async (conversation, bridged) => {
    soak.go('/inbox/' + encodeURIComponent(conversation));
    const open = await until(() => document.querySelector('textarea, [role="log"], ol, ul'));
    const sent = await bridged('POST', '/messages/create', {
      conversationId: conversation, clientId: 'soak_' + Date.now(), kind: 'text', text: 'still here at ' + new Date().toISOString(),
    });
    // The peer answers within seconds: stay while it arrives over the realtime socket.
    await pause(8000);
    soak.note('chat', Boolean(open && sent && sent.success));
  };
  soak.player = (tick) => {
    const player = window.__veltoPlayer;
    if (!player) return soak.note('player', false);
    if (!player.state().isPlaying) player.togglePlay();
    if (tick % 3 === 0) player.skipNext();
    soak.note('player', true);
  };
  window.__soak = soak;
}
)JS";

// One row of the table. The figures are all doubles, counts too, so that `trend` can take any of
// them through a member pointer. `minute` is the time really elapsed, not the sample's index.
struct Sample {
  double minute = 0;
  double host_mib = 0;
  double web_mib = 0;
  double heap_mib = -1;  // not reported
  double dom_nodes = 0;
  double bridge_resources = 0;
  double sockets = 0;
};

struct Trend {
  double slope_per_minute = 0;
  double ratio = 0;
};

// Least squares over the samples from the warm-up on; the ratio of the last to the first of them.
Trend trend(const std::vector<Sample>& samples, double warmup, double Sample::*field) {
  // NAN marks that no sample has been taken yet. If none lies past the warm-up, both comparisons
  // with NAN below are false and the trend stays at slope 0 and ratio 1.
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, first = NAN, last = NAN;
  for (const auto& s : samples) {
    if (s.minute < warmup) continue;
    double y = s.*field;
    if (std::isnan(first)) first = y;
    last = y;
    n += 1;
    sx += s.minute;
    sy += y;
    sxx += s.minute * s.minute;
    sxy += s.minute * y;
  }
  Trend t;
  // Needs two samples at different times, or the divisor is 0. For 100, 102 and 104 at minutes 3,
  // 4 and 5: n = 3, sx = 12, sy = 306, sxx = 50, sxy = 1228, so (3684 - 3672) / (150 - 144) = 2
  // per minute.
  if (n >= 2 && n * sxx - sx * sx != 0)
    t.slope_per_minute = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  // A figure that starts at 0 and ends above it gives INFINITY and so counts as growth.
  t.ratio = first > 0 ? last / first : (last > 0 ? INFINITY : 1);  // 0 → 0 did not grow
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  auto setup = velto::testing::e2e_setup(argc, argv, "velto-bench-soak", /*with_artifacts=*/false);
  if (!setup) return 2;
  const int minutes = setting("VELTO_SOAK_MINUTES", 20);
  const int warmup = setting("VELTO_SOAK_WARMUP", 3);
  const auto& root = setup->root;
  const auto& config = setup->config;
  velto::Host::Probes probes;
  probes.extra_scripts.push_back("window.__VELTO_E2E__ = true;");
  auto started = velto::testing::WindowDriver::start(config, probes);
  if (!started) {
    std::fprintf(stderr, "bench_soak: %s\n", started.error().c_str());
    return 1;
  }
  auto& w = **started;
  // Put in front of each script that calls `bridged`, since these constants exist only within the
  // script that declares them.
  const std::string bridged_js = "const { bridgeFetch } = await import('" +
                                 velto::testing::guest_module_path() +
                                 "');\nconst api = __VELTO_HOST__.origins.api + '/api';\n" + R"JS(
const bridged = async (method, path, body) => {
  const res = await bridgeFetch(api + path, { method, headers: body ? { 'content-type': 'application/json', 'x-requested-via': 'veltowebapp' } : {}, body: body ? JSON.stringify(body) : undefined });
  return res.json();
};
)JS";
  // This and the password go into the sign-in script through a JSON dump, which adds the quotes
  // and escapes, so a quote character in either cannot break the script.
  const std::string email =
      std::getenv("VELTO_DEMO_EMAIL") ? std::getenv("VELTO_DEMO_EMAIL") : "demo@velto.test";
  const std::string password = std::getenv("VELTO_DEMO_PASSWORD")
                                   ? std::getenv("VELTO_DEMO_PASSWORD")
                                   : "listen-underground";
  w.wait_loaded();
  // Signed in through the bridge (a fresh stand-in hashes its passwords during its first seconds).
  auto signed_in = w.eval(bridged_js +
                              "for (let i = 0; i < 60; i += 1) {\n"
                              "  const r = await bridged('POST', '/login/email/web', { email: " +
                              nlohmann::json(email).dump() +
                              ", password: " + nlohmann::json(password).dump() + R"JS( });
  if (r.success) return true;
  await new Promise((resolve) => setTimeout(resolve, 1000));
}
return false;
)JS",
                          std::chrono::seconds(90));
  // A script's result arrives as JSON text, hence the comparison with the string "true". The page
  // tries up to 60 times with a second between tries, inside a limit of 90 seconds.
  if (!signed_in || *signed_in != "true") {
    std::fprintf(stderr, "bench_soak: cannot sign in: %s\n",
                 signed_in ? signed_in->c_str() : signed_in.error().c_str());
    return 1;
  }
  // What the scenario needs: a direct chat, a few posts and a queue of playable tracks.
  auto world = w.eval(bridged_js + R"JS(
const inbox = await bridged('GET', '/inbox');
const chat = ((inbox.result && inbox.result.inbox) || []).find((c) => c.conversationType === 'dm');
const feed = await bridged('GET', '/feed/home?limit=10');
const posts = JSON.stringify(feed.result || {}).match(/"id":"(pst[^"]*)"/g) || [];
const tracks = await bridged('GET', '/music/velto/search?q=a&limit=12');
const playable = ((tracks.result && tracks.result.tracks) || []).filter((t) => t.music_url);
return { chat: chat ? chat.id : null, posts: posts.map((p) => p.slice(6, -1)).slice(0, 5), tracks: playable };
)JS",
                      std::chrono::seconds(60));
  // The post ids were cut out of the raw JSON: `slice(6, -1)` drops the six characters before the
  // id and the closing quote, so "id":"pst1" gives pst1. At most five are kept.
  if (!world) {
    std::fprintf(stderr, "bench_soak: %s\n", world.error().c_str());
    return 1;
  }
  // A load makes a new document and drops the globals of the old one, so the scenario is installed
  // after it. From here on the steps move by `pushState` and `history.back()`, which keeps
  // `__soak`, `__soakWorld` and the player alive.
  w.load(config.asset_origin + "/home");
  w.wait_loaded();
  // The script that follows needs the player to start the queue, and the feed shows that the home
  // screen is up. `*world` is JSON text and goes into that script as a literal.
  w.wait_for("window.__veltoPlayer && document.querySelector('[role=\"feed\"]')",
             std::chrono::seconds(60));
  (void)w.eval(std::string(kScenario) + "const world = " + *world + R"JS(;
window.__soakWorld = world;
const player = window.__veltoPlayer;
if (player && world.tracks.length) {
  player.playQueue(world.tracks.map((t) => player.itemFromVeltoTrack(t)), { source: 'Soak' });
  player.cycleRepeat();  // off → all: the queue starts over at its end
}
return world.tracks.length;
)JS");

  std::printf(
      "soak: %d minutes in the window (warm-up %d), against the living stand-in; a sample a "
      "minute\n",
      minutes, warmup);
  std::printf("%6s %10s %10s %10s %10s %8s %8s\n", "minute", "host MiB", "web MiB", "JS heap",
              "DOM nodes", "bridge", "sockets");
  // Shows the rows as they come when the output goes to a pipe or a file, where it would otherwise
  // sit in the buffer.
  std::fflush(stdout);
  std::vector<Sample> samples;
  const pid_t self = ::getpid();
  gint64 start = g_get_monotonic_time();
  int tick = 0;
  int errors = 0;
  // The monotonic clock counts microseconds, 60e6 of them to a minute.
  auto elapsed_minutes = [&] { return static_cast<double>(g_get_monotonic_time() - start) / 60e6; };
  // Memory, sockets and bridge resources are read first, as the last step left them. The page is
  // then taken to the home feed for the node count and the heap.
  auto sample = [&] {
    Sample s;
    s.minute = elapsed_minutes();
    s.host_mib = bench::rss_kib(self) / 1024.0;
    long sockets = sockets_of(self);
    long web = 0;
    // The list is fetched anew for every sample, as web processes can come and go. Resident memory
    // counts shared pages in each process, so the sum can exceed what they take together; it
    // serves for comparison over time.
    for (pid_t child : bench::children_of(self)) {
      web += bench::rss_kib(child);
      sockets += sockets_of(child);
    }
    s.web_mib = web / 1024.0;
    s.sockets = static_cast<double>(sockets);
    s.bridge_resources = static_cast<double>(w.host().bridge().open_resources());
    // Counted on the same screen every time (the home feed), so that screens do not compare.
    auto page = w.eval(
        "if (window.__soak) { __soak.go('/home'); await __soak.until(() => "
        "document.querySelector('[role=\"feed\"]')); await __soak.pause(500); }\n"
        "return [document.getElementsByTagName('*').length, (performance.memory && "
        "performance.memory.usedJSHeapSize) || -1];");
    // These stand if the script fails: the sample is kept all the same, with 0 nodes and no heap
    // figure.
    double dom = 0, heap = -1;
    if (page) std::sscanf(page->c_str(), "[%lf,%lf]", &dom, &heap);
    s.dom_nodes = dom;
    s.heap_mib = heap > 0 ? heap / (1024.0 * 1024.0) : -1;
    samples.push_back(s);
    char heap_text[32];
    if (s.heap_mib < 0)
      std::snprintf(heap_text, sizeof heap_text, "n/a");
    else
      std::snprintf(heap_text, sizeof heap_text, "%.1f", s.heap_mib);
    std::printf("%6.1f %10.1f %10.1f %10s %10.0f %8.0f %8.0f\n", s.minute, s.host_mib, s.web_mib,
                heap_text, s.dom_nodes, s.bridge_resources, s.sockets);
    std::fflush(stdout);
  };
  // The starting point, taken before the first step. It also means that `samples` is not empty
  // when the report asks for its last element.
  sample();
  int next_sample = 1;
  // Checked between ticks only, so the run can go past the set time by as much as the last tick
  // takes.
  while (elapsed_minutes() < minutes) {
    gint64 tick_start = g_get_monotonic_time();
    std::string step;
    // The four kinds of step take turns, so each comes round every 40 seconds when ticks keep to
    // 10. Paging the feed and the player step happen in every tick.
    switch (tick % 4) {
      case 0:
        step = "await __soak.comments();";
        break;
      case 1:
        // This case sees ticks 1, 5, 9, 13 and 17. With five posts the remainders are 1, 0, 4, 3
        // and 2, so each post gets its turn.
        step = "await __soak.post(__soakWorld.posts[" + std::to_string(tick) +
               " % __soakWorld.posts.length]);";
        break;
      case 2:
        // Longer than the other steps: it stays 8 seconds for the reply, so with the feed before
        // it the tick may use up its 10 seconds.
        step = bridged_js + "if (__soakWorld.chat) await __soak.chat(__soakWorld.chat, bridged);";
        break;
      default:
        step = "await __soak.sheet();";
        break;
    }
    // The feed comes first because it brings the page to /home: the post step counts as done only
    // if going back lands there. The tick number makes the player skip to the next track on every
    // third tick.
    auto ran = w.eval("await __soak.feed();\n" + step + "\n__soak.player(" + std::to_string(tick) +
                          ");\nreturn true;",
                      std::chrono::seconds(40));
    // Counts scripts that failed or ran out of time as a whole. A step that merely did not find
    // its button is noted in the page, in `__soak.failures`.
    if (!ran) ++errors;
    ++tick;
    gint64 spent_ms = (g_get_monotonic_time() - tick_start) / 1000;
    // Fills the tick up to 10 seconds by running the main loop, so that playback and incoming
    // messages go on; a plain sleep would freeze the window. A tick that took longer is followed
    // by the next at once.
    if (spent_ms < 10000) w.pump(std::chrono::milliseconds(10000 - spent_ms));
    // Due times are whole minutes from the start, so delays do not add up: a sample taken at 1.1
    // still leaves the next one due at 2.
    if (elapsed_minutes() >= next_sample) {
      sample();
      ++next_sample;
    }
  }
  // Closes the series at the real end. It can follow the last sample of the loop almost directly,
  // and both enter the trend.
  sample();

  auto steps = w.eval("return { done: __soak.done, failed: __soak.failures };");
  std::printf("steps over %d ticks of 10 s: %s; %d ticks failed as a whole\n", tick,
              steps ? steps->c_str() : steps.error().c_str(), errors);
  std::printf(
      "after the %d-minute warm-up: slope per minute, end / start   (goal: growth at most "
      "10 %% over the run, no count growing without bound)\n",
      warmup);
  // The member pointer lets one loop report every figure.
  struct Row {
    const char* name;
    double Sample::*field;
    bool count;
  };
  const Row rows[] = {{"host resident MiB", &Sample::host_mib, false},
                      {"web processes resident MiB", &Sample::web_mib, false},
                      {"page JS heap MiB", &Sample::heap_mib, false},
                      {"DOM nodes", &Sample::dom_nodes, true},
                      {"open bridge resources", &Sample::bridge_resources, true},
                      {"live sockets", &Sample::sockets, true}};
  for (const auto& row : rows) {
    // Without this the -1 that stands for no figure would go through `trend`, come out as ratio 1
    // and be printed as within the goal.
    if (row.field == &Sample::heap_mib && samples.back().heap_mib < 0) {
      std::printf("  %-28s not reported by this web view (WebKitGTK has no performance.memory)\n",
                  row.name);
      continue;
    }
    Trend t = trend(samples, warmup, row.field);
    // The verdict rests on the ratio alone; the slope is printed for the reader. From 200 to 221
    // MiB is 1.105 and over the goal, from 200 to 219 is 1.095 and within it.
    bool grows = t.ratio > 1.10;
    std::printf("  %-28s %+9.3f /min   end/start %.3f   %s\n", row.name, t.slope_per_minute,
                t.ratio, grows ? "(over the goal)" : "(within the goal)");
  }
  std::fflush(stdout);
  // Ends the window and its host before their folder is deleted. `w` refers into what is destroyed
  // here and must not be used after this line.
  started->reset();
  std::filesystem::remove_all(root);
  return 0;
}
