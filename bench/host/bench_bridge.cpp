// The bridge from inside the page, next to the web view's own fetch of the same loopback URLs in
// the same page and run: median round trip of a small GET, throughput of a 64 MiB body, the host
// process's memory while the bridge streams it, the longest stall of the window's main loop
// while the page hands a 64 MiB request body to the host, and the same for one channel call of
// each size up to the channel's bound and past it. Run under Xvfb. Figures only.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "channel/command_channel.hpp"
#include "paint_probe.hpp"
#include "testsupport/loopback_server.hpp"
#include "testsupport/window_driver.hpp"

namespace {

using velto::testing::Connection;
using velto::testing::ServerRequest;

// 64 MiB unless VELTO_BENCH_BIG_MIB says otherwise.
const std::size_t kBigSize =
    (std::getenv("VELTO_BENCH_BIG_MIB") ? std::stoul(std::getenv("VELTO_BENCH_BIG_MIB")) : 64) *
    1024 * 1024;

void serve(const ServerRequest& req, Connection& c) {
  const velto::testing::HeaderList cors = {{"Access-Control-Allow-Origin", "velto://localhost"},
                                           {"Cache-Control", "no-store"}};
  if (req.target == "/small") {
    auto headers = cors;
    headers.emplace_back("Content-Type", "application/json");
    c.respond(200, headers,
              R"({"success":true,"result":{"user":{"id":"u1","email":"demo@velto.test"}}})");
  } else if (req.target == "/sink") {
    auto headers = cors;
    c.respond(200, headers, std::to_string(req.body.size()));
  } else if (req.target == "/big") {
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nAccess-Control-Allow-Origin: "
        "velto://localhost\r\nCache-Control: no-store\r\nContent-Length: " +
        std::to_string(kBigSize) + "\r\n\r\n";
    if (!c.send(head)) return;
    static const std::string block(1024 * 1024, 'v');
    for (std::size_t sent = 0; sent < kBigSize; sent += block.size()) {
      if (!c.send(block)) return;
    }
  } else {
    c.respond(404, cors, "");
  }
}

void print_throughput(const std::string& own, const std::string& via, long base_rss, long peak_rss,
                      std::size_t peak_buffered) {
  double own_n = 0, own_t = 0, via_n = 0, via_t = 0;
  std::sscanf(own.c_str(), "[%lf,%lf]", &own_n, &own_t);
  std::sscanf(via.c_str(), "[%lf,%lf]", &via_n, &via_t);
  double own_rate = own_n / (own_t / 1000) / (1024 * 1024);
  double via_rate = via_n / (via_t / 1000) / (1024 * 1024);
  std::printf("64 MiB body, web view's own fetch: %7.1f MiB/s (%.0f bytes)\n", own_rate, own_n);
  std::printf("64 MiB body, through the bridge:   %7.1f MiB/s (%.0f bytes)\n", via_rate, via_n);
  std::printf("bridge / own:                      %7.2f    (goal: at least 0.50)\n",
              via_rate / own_rate);
  std::printf(
      "host resident while streaming:     %7.1f MiB peak (%.1f MiB before; bridge buffer peak %.2f "
      "MiB)\n",
      peak_rss / 1024.0, base_rss / 1024.0, static_cast<double>(peak_buffered) / (1024 * 1024));
}

}  // namespace

int main() {
  velto::testing::LoopbackServer server(serve);
  auto root =
      std::filesystem::temp_directory_path() / ("velto-bench-bridge-" + std::to_string(::getpid()));
  auto config = velto::testing::config_under(root, {*velto::net::parse_origin(server.origin())});
  if (!config) return 1;
  auto started = velto::testing::WindowDriver::start(*config);
  if (!started) {
    std::fprintf(stderr, "bench_bridge: %s\n", started.error().c_str());
    return 1;
  }
  auto& w = **started;
  w.wait_loaded();
  std::string module = velto::testing::guest_module_path();
  std::string prelude = "const { bridgeFetch } = await import('" + module + "');\n" +
                        "const origin = " + "'" + server.origin() + "';\n" + R"JS(
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const drain = async (res) => {
  const reader = res.body.getReader();
  let n = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return n;
    n += value.length;
  }
};
)JS";

  auto small = w.eval(prelude + R"JS(
const own = async () => (await fetch(origin + '/small')).text();
const via = async () => (await bridgeFetch(origin + '/small')).text();
for (let i = 0; i < 30; i++) { await own(); await via(); }
// The page's clock is coarse (1 ms): time batches of ten and take the median batch.
const batch = async (f) => { const t = performance.now(); for (let i = 0; i < 10; i++) await f(); return (performance.now() - t) / 10; };
const a = [], b = [];
for (let i = 0; i < 40; i++) { a.push(await batch(own)); b.push(await batch(via)); }
return [median(a), median(b)];
)JS",
                      std::chrono::seconds(120));
  if (!small) {
    std::fprintf(stderr, "bench_bridge: small GET: %s\n", small.error().c_str());
    return 1;
  }
  double own_ms = 0, via_ms = 0;
  std::sscanf(small->c_str(), "[%lf,%lf]", &own_ms, &via_ms);
  std::printf("small GET, web view's own fetch:   %7.3f ms median of 40 batches of 10\n", own_ms);
  std::printf("small GET, through the bridge:     %7.3f ms median of 40 batches of 10\n", via_ms);
  std::printf("bridge / own:                      %7.2f    (goal: at most 1.50)\n",
              via_ms / own_ms);

  // The main loop's gaps between two ticks of a 1 ms timer while a 64 MiB request body that the
  // page holds already is handed to the bridge; next to the same while the web view's own fetch
  // sends it, and on an idle loop (what the machine's load alone costs). Before the 64 MiB
  // download below, so that nothing else is on its way meanwhile.
  auto built = w.eval(R"JS(
const body = new Uint8Array(64 * 1024 * 1024);
for (let i = 0; i < body.length; i += 4096) body[i] = i & 0xff;
globalThis.benchBody = body;
return body.length;
)JS",
                      std::chrono::seconds(120));
  if (!built) {
    std::fprintf(stderr, "bench_bridge: 64 MiB body: %s\n", built.error().c_str());
    return 1;
  }
  auto send_big = [&](const char* fn, bench::LoopGaps& gaps) {
    char script[512];
    std::snprintf(script, sizeof script, R"JS(
const t = performance.now();
const r = await %s(origin + '/sink', { method: 'POST', body: globalThis.benchBody });
return [Number(await r.text()), performance.now() - t];
)JS",
                  fn);
    gaps.start();
    auto result = w.eval(prelude + script, std::chrono::seconds(300));
    gaps.stop();
    return result;
  };
  bench::LoopGaps via_gaps, own_gaps, idle_gaps;
  gint64 upload_start = g_get_monotonic_time();
  auto upload = send_big("bridgeFetch", via_gaps);
  gint64 took_ms = (g_get_monotonic_time() - upload_start) / 1000;
  if (!upload) {
    std::fprintf(stderr, "bench_bridge: 64 MiB upload: %s\n", upload.error().c_str());
    return 1;
  }
  auto own_upload = send_big("fetch", own_gaps);
  idle_gaps.start();
  bench::iterate_for(std::chrono::milliseconds(std::min<gint64>(took_ms, 20000)));
  idle_gaps.stop();
  double sent = 0, sent_ms = 0;
  std::sscanf(upload->c_str(), "[%lf,%lf]", &sent, &sent_ms);
  std::printf("64 MiB request body, page to server: %7.0f ms (%.0f bytes arrived)\n", sent_ms,
              sent);
  std::printf("longest main-loop stall meanwhile:   %7.1f ms (goal: at most 50); %s\n",
              via_gaps.longest_ms(), via_gaps.summary().c_str());
  if (own_upload) {
    std::sscanf(own_upload->c_str(), "[%lf,%lf]", &sent, &sent_ms);
    std::printf("the same by the web view's own fetch: %6.0f ms, longest stall %.1f ms; %s\n",
                sent_ms, own_gaps.longest_ms(), own_gaps.summary().c_str());
  }
  std::printf("the same loop idle, for comparison:  %7.1f ms; %s\n", idle_gaps.longest_ms(),
              idle_gaps.summary().c_str());
  w.eval("delete globalThis.benchBody; return 0;", std::chrono::seconds(30));

  // One call at a time, its bytes handed over whole: each size a few times, the longest stall of
  // the main loop over all of them. Up to the channel's bound through the page's own script; past
  // it, calls made by hand past the page's check, which the host refuses unread (413).
  constexpr int kCallsPerSize = 5;
  struct CallSize {
    const char* label;
    std::size_t bytes;
    bool by_hand;  // past the page's check: the frame is built and posted by the script itself
  };
  const CallSize sizes[] = {{"1 KiB", 1024, false},
                            {"1 MiB", 1024 * 1024, false},
                            {"2 MiB, the bound", velto::channel::kMaxCallBytes, false},
                            {"2 MiB + 1 byte, refused", velto::channel::kMaxCallBytes + 1, true}};
  std::printf("longest main-loop stall per single channel call, %d calls each:\n", kCallsPerSize);
  for (const CallSize& size : sizes) {
    char script[1024];
    if (size.by_hand) {
      std::snprintf(script, sizeof script, R"JS(
const size = %zu;
const json = new TextEncoder().encode(JSON.stringify({ rid: 999999, data: { $bytes: size } }));
const frame = new Uint8Array(4 + json.length + size);
new DataView(frame.buffer).setUint32(0, json.length, true);
frame.set(json, 4);
const res = await fetch('/__velto/ipc/bridgeAppendBody', { method: 'POST', body: frame.buffer, headers: { 'x-velto-document': 'bench-oversized' } });
return res.status + ' ' + (await res.json()).error;
)JS",
                    size.bytes);
    } else {
      std::snprintf(script, sizeof script, R"JS(
const data = new Uint8Array(%zu);
for (let i = 0; i < data.length; i += 4096) data[i] = i & 0xff;
try { await __VELTO_HOST__.invoke('bridgeAppendBody', { rid: 999999, data }); return 'answered'; } catch (e) { return String(e.message); }
)JS",
                    size.bytes);
    }
    double longest = 0;
    std::string answer;
    for (int i = 0; i < kCallsPerSize; ++i) {
      bench::LoopGaps gaps;
      gaps.start();
      auto one = w.eval(script, std::chrono::seconds(120));
      gaps.stop();
      longest = std::max(longest, gaps.longest_ms());
      answer = one ? *one : one.error();
    }
    std::printf("  %-24s %6.1f ms  (goal: at most 50)  answer: %s\n", size.label, longest,
                answer.c_str());
  }
  bench::LoopGaps over_gaps;
  over_gaps.start();
  auto over = w.eval(R"JS(
const size = 64 * 1024 * 1024;
const json = new TextEncoder().encode(JSON.stringify({ rid: 999999, data: { $bytes: size } }));
const frame = new Uint8Array(4 + json.length + size);
new DataView(frame.buffer).setUint32(0, json.length, true);
frame.set(json, 4);
const t = performance.now();
const res = await fetch('/__velto/ipc/bridgeAppendBody', { method: 'POST', body: frame.buffer, headers: { 'x-velto-document': 'bench-oversized' } });
return [res.status, (await res.json()).error, performance.now() - t];
)JS",
                     std::chrono::seconds(120));
  over_gaps.stop();
  std::printf(
      "one call carrying 64 MiB, made by hand: %s; longest main-loop stall %.1f ms (the web view "
      "hands the body over before the host can refuse it: the page's script never sends it)\n",
      over ? over->c_str() : over.error().c_str(), over_gaps.longest_ms());

  const char* big_script = R"JS(
const t = performance.now();
const n = await drain(await %s(origin + '/big'));
return [n, performance.now() - t];
)JS";
  auto run_big = [&](const char* fn) {
    char script[512];
    std::snprintf(script, sizeof script, big_script, fn);
    return w.eval(prelude + script, std::chrono::seconds(300));
  };
  auto own_big = run_big("fetch");
  if (!own_big) std::fprintf(stderr, "bench_bridge: own fetch: %s\n", own_big.error().c_str());
  long base_rss = bench::rss_kib(::getpid());
  long peak_rss = base_rss;
  guint sampler = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        auto* peak = static_cast<long*>(data);
        *peak = std::max(*peak, bench::rss_kib(::getpid()));
        return G_SOURCE_CONTINUE;
      },
      &peak_rss);
  auto via_big = run_big("bridgeFetch");
  g_source_remove(sampler);
  int status = 0;
  if (!own_big || !via_big) {
    if (!own_big)
      std::fprintf(stderr, "bench_bridge: 64 MiB, own fetch: %s\n", own_big.error().c_str());
    if (!via_big)
      std::fprintf(stderr, "bench_bridge: 64 MiB, bridge: %s\n", via_big.error().c_str());
    status = 1;
  } else {
    print_throughput(*own_big, *via_big, base_rss, peak_rss,
                     w.host().bridge().engine().peak_buffered_bytes());
  }

  started->reset();
  std::filesystem::remove_all(root);
  return status;
}
