// Asset store figures: lookups per second and the time to decompress the largest asset.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/asset_store.hpp"

// Walks the embedded table once to collect its keys and find the entry with the largest raw size,
// then runs three timed loops. The first two share one store and the counter `found`, reset
// between them: one looks up keys as stored, the other resolves request paths. The last
// decompresses the largest entry 21 times and reports the median. A failed decompression ends the
// run with exit code 1.
int main() {
  using clock = std::chrono::steady_clock;
  const auto& table = velto::assets::embedded_asset_table();
  velto::assets::AssetStore store(table);
  std::vector<std::string> keys;
  const velto::assets::AssetEntry* largest = nullptr;
  for (std::uint32_t i = 0; i < table.slot_count; ++i) {
    const auto& e = table.slots[i];
    // The table has empty slots, marked by a null key, so `slot_count` can exceed the number of
    // assets.
    if (e.key == nullptr) continue;
    keys.emplace_back(e.key_view());
    if (largest == nullptr || e.raw_size > largest->raw_size) largest = &e;
  }

  constexpr int kRounds = 2'000'000;
  std::size_t found = 0;
  auto start = clock::now();
  for (int i = 0; i < kRounds; ++i)
    found += store.find(keys[static_cast<std::size_t>(i) % keys.size()]) != nullptr;
  double seconds = std::chrono::duration<double>(clock::now() - start).count();
  std::printf("asset lookups (exact key):       %10.1f million/s  (%zu keys, %zu found)\n",
              kRounds / seconds / 1e6, keys.size(), found);

  std::vector<std::string> routes = {"/", "/library", "/tracks/42/lyrics", "/assets/missing.js",
                                     "/brand/logo.png/"};
  found = 0;
  start = clock::now();
  for (int i = 0; i < kRounds; ++i)
    found += store.resolve(routes[static_cast<std::size_t>(i) % routes.size()]) != nullptr;
  seconds = std::chrono::duration<double>(clock::now() - start).count();
  std::printf("asset lookups (request path):    %10.1f million/s  (with fallbacks)\n",
              kRounds / seconds / 1e6);

  std::vector<double> times;
  for (int i = 0; i < 21; ++i) {
    auto t0 = clock::now();
    auto bytes = velto::assets::AssetStore::decompress(*largest);
    // Read while `bytes` is still alive, so freeing the buffer stays out of the time.
    times.push_back(std::chrono::duration<double, std::milli>(clock::now() - t0).count());
    if (!bytes) return 1;
  }
  // Of 21 sorted times, index 10 has ten on either side.
  std::sort(times.begin(), times.end());
  std::printf("decompress largest asset:        %10.2f ms median  (%s, %u -> %u bytes)\n",
              times[times.size() / 2], std::string(largest->key_view()).c_str(), largest->data_size,
              largest->raw_size);
  return 0;
}
