// Replays the fuzz corpus and a batch of mutations of it through the fuzz target in the ordinary
// test build, so the decoding is exercised even where libFuzzer is not available.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::string> corpus() {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(VELTO_FUZZ_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    out.push_back(s.str());
  }
  return out;
}

int run(const std::string& input) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(CommandArgsFuzz, CorpusAndMutationsDecodeWithoutCrashing) {
  auto seeds = corpus();
  ASSERT_FALSE(seeds.empty());
  std::mt19937 random(20240615);
  for (const auto& seed : seeds)
    EXPECT_EQ(run(seed), 0);
  for (int i = 0; i < 20000; ++i) {
    std::string input = seeds[random() % seeds.size()];
    int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits && !input.empty(); ++e) {
      std::size_t at = random() % input.size();
      switch (random() % 4) {
        case 0:
          input[at] = static_cast<char>(random());
          break;
        case 1:
          input.erase(at, 1 + random() % 4);
          break;
        case 2:
          input.insert(at, 1, static_cast<char>(random()));
          break;
        default:
          input.insert(at, input.substr(random() % input.size(), random() % 16));
          break;
      }
    }
    EXPECT_EQ(run(input), 0);
  }
}

}  // namespace
