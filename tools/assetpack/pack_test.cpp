/*
 * Runs the packer's steps on small inputs: layout search, folder packing, source generation and
 * the reference check. The layout test repeats the lookup a reader must do, from hash to bucket to
 * displacement to slot, while the folder test works on real files in a temporary directory.
 */
#include "pack.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace velto::assetpack {
namespace {

TEST(PerfectHashLayout, PutsEveryKeyInItsOwnSlot) {
  // Sizes 1 and 2 get no spare slot, since n + n / 4 rounds down to n; 9 keys get 11 slots and 5
  // buckets.
  for (int n : {1, 2, 9, 50, 400}) {
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i)
      keys.push_back("/assets/chunk-" + std::to_string(i * 7919) + ".js");
    auto layout = build_layout(keys);
    ASSERT_TRUE(layout.ok()) << n;
    std::set<int> placed;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      auto h = assets::hash_key(keys[k], layout->seed);
      // The bucket count must equal the one used in the search, so it comes from the displacement
      // list, which has one entry per bucket.
      auto bucket = assets::bucket_of(h, static_cast<std::uint32_t>(layout->displacements.size()));
      auto slot = assets::slot_of(h, layout->displacements[bucket], layout->slot_count);
      EXPECT_EQ(layout->slot_entries[slot], static_cast<int>(k)) << keys[k];
      placed.insert(layout->slot_entries[slot]);
    }
    EXPECT_EQ(placed.size(), keys.size());
  }
}

TEST(PerfectHashLayout, RefusesDuplicateKeys) {
  EXPECT_FALSE(build_layout({"/a", "/b", "/a"}).ok());
}

TEST(PackFolder, KeysAreSlashPathsAndBytesRoundTrip) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("velto-pack-test-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "assets");
  std::ofstream(dir / "index.html") << "<!doctype html><title>x</title>";
  std::ofstream(dir / "assets" / "index-1.js") << "export const a = 1;";
  std::ofstream(dir / "empty.txt") << "";
  auto files = pack_folder(dir);
  // Deleted before the assertions because a failing ASSERT leaves the test at once; the packed
  // bytes are already in memory.
  fs::remove_all(dir);
  ASSERT_TRUE(files.ok()) << files.error();
  ASSERT_EQ(files->size(), 3u);
  EXPECT_EQ((*files)[0].key, "/assets/index-1.js");
  EXPECT_EQ((*files)[0].content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ((*files)[1].key, "/empty.txt");
  EXPECT_EQ((*files)[1].raw_size, 0u);
  EXPECT_EQ((*files)[2].key, "/index.html");
  // Slot entries are indexes into the file list, so these keys must follow its sorted path order.
  std::string source =
      generate_source(*files, *build_layout({"/assets/index-1.js", "/empty.txt", "/index.html"}));
  EXPECT_NE(source.find("embedded_asset_table"), std::string::npos);
}

TEST(MissingReferences, FindsLocalFilesTheEntryDocumentNamesButTheBuildLacks) {
  std::string html =
      "<script type=\"module\" crossorigin src=\"/assets/index-A.js\"></script>"
      "<link rel=\"stylesheet\" href=\"/assets/index-B.css\"><link rel=\"icon\" "
      "href=\"/favicon.svg?v=1\">"
      "<link rel=\"canonical\" href=\"https://app.veltomusic.com\"><a href=\"//cdn.test/x\">";
  // "/favicon.svg?v=1" matches because the query is cut off before the lookup; the "https:" and
  // "//" links are skipped.
  EXPECT_TRUE(
      missing_references(html, {"/assets/index-A.js", "/assets/index-B.css", "/favicon.svg"})
          .empty());
  EXPECT_EQ(missing_references(html, {"/assets/index-Z.js", "/assets/index-B.css", "/favicon.svg"}),
            std::vector<std::string>{"/assets/index-A.js"});
}

}  // namespace
}  // namespace velto::assetpack
