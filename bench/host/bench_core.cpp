// Figures of the host's code without a window, built for Linux and for Windows (run under Wine)
// so that the two stand side by side: request-path lookups in the asset store and the bridge's
// small GET against a loopback server (open, send, read to the end).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_store.hpp"
#include "bridge/bridge.hpp"
#include "testsupport/loopback_server.hpp"
#include "testsupport/test_loop.hpp"

namespace {

using clock_type = std::chrono::steady_clock;
using velto::channel::Answer;
using json = nlohmann::json;

double asset_lookups_per_second() {
  velto::assets::AssetStore store(velto::assets::embedded_asset_table());
  std::vector<std::string> routes = {
      "/",           "/library", "/tracks/42/lyrics", "/assets/missing.js", "/brand/logo.png/",
      "/favicon.svg"};
  constexpr int kRounds = 1'000'000;
  std::size_t found = 0;
  auto start = clock_type::now();
  for (int i = 0; i < kRounds; ++i)
    found += store.resolve(routes[static_cast<std::size_t>(i) % routes.size()]) != nullptr;
  double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
  return found == kRounds ? kRounds / seconds : 0;
}

// Median time of one small GET through the bridge's operations, in milliseconds.
std::optional<double> small_get_ms() {
  // Declared first so that it is destroyed last: the bridge goes first, then the loop whose
  // dispatcher it uses, then the server.
  velto::testing::LoopbackServer server(
      [](const velto::testing::ServerRequest&, velto::testing::Connection& c) {
        c.respond(200, {{"Content-Type", "application/json"}}, R"({"ok":true})");
      });
  velto::testing::TestLoop loop;
  velto::bridge::BridgeSettings settings;
  settings.scope = {*velto::net::parse_origin(server.origin())};
  settings.asset_origin = "velto://localhost";
  settings.user_agent = "VeltoMusic-Bridge/bench";
  velto::bridge::Bridge bridge(std::move(settings), loop.dispatcher());

  // Makes a blocking call out of a bridge method that answers through a callback: the loop runs
  // until the answer is in `out`. An empty result means that the loop gave up waiting.
  auto call = [&](auto method, json args) -> std::optional<Answer> {
    std::optional<Answer> out;
    velto::channel::Call c{"doc-1", "", std::move(args), std::nullopt, "data"};
    (bridge.*method)(c, [&](Answer a) { out.emplace(std::move(a)); });
    if (!loop.run_until([&] { return out.has_value(); })) return std::nullopt;
    return out;
  };
  std::string url = server.url("/small");
  std::vector<double> times;
  for (int i = 0; i < 400; ++i) {
    auto t0 = clock_type::now();
    auto rid =
        call(&velto::bridge::Bridge::open,
             {{"method", "GET"}, {"url", url}, {"headers", json::array()}, {"data", nullptr}});
    // One failed step drops the whole measurement, and `main` then exits with 1.
    if (!rid || !rid->is_json()) return std::nullopt;
    auto head = call(&velto::bridge::Bridge::send, {{"rid", rid->json_value()}});
    if (!head || !head->is_json()) return std::nullopt;
    for (;;) {
      // Reads under the rid from the answer of `send`, not the one `open` gave.
      auto chunk = call(&velto::bridge::Bridge::read_body, {{"rid", head->json_value()["rid"]}});
      if (!chunk || !chunk->is_bytes()) return std::nullopt;
      // The served JSON ends in '}', so a last byte of 1 is the bridge's own mark for the end of
      // the body. With any other last byte the loop asks for the next chunk.
      if (chunk->bytes_value().back() == '\x01') break;
    }
    // The first 20 rounds warm up and are not kept, which leaves the 380 that `main` names.
    if (i >= 20)
      times.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  // With 380 values this is index 190, the upper of the two middle ones.
  return times[times.size() / 2];
}

}  // namespace

int main() {
  std::printf("asset lookups (request path):  %8.1f million/s\n", asset_lookups_per_second() / 1e6);
  auto get = small_get_ms();
  if (!get) {
    std::printf("bridge small GET (loopback):   failed\n");
    return 1;
  }
  std::printf("bridge small GET (loopback):   %8.3f ms median of 380\n", *get);
  return 0;
}
