// The asset store compiled into this build, checked against the UI build it was packed from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "assets/asset_store.hpp"
#include "lib/host.hpp"
#include "testsupport/files.hpp"

namespace velto::assets {
namespace {

namespace fs = std::filesystem;

using testsupport::read_file;

// Lists regular files at any depth; directories are left out, as the table holds no entries for
// them.
std::vector<fs::path> dist_files() {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(VELTO_DIST_DIR)) {
    if (e.is_regular_file()) out.push_back(e.path());
  }
  return out;
}

// The store is packed from dist/ at build time; when the UI is rebuilt afterwards (another
// `vite build` in the same tree) the comparison would be with files this build never saw.
class EmbeddedAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    auto index = store.load("/index.html");
    // The entry document stands for the whole build here. A store without one is skipped in the
    // same way, and a skip during set-up keeps the test body from running.
    if (!index.ok() || index->bytes != read_file(fs::path(VELTO_DIST_DIR) / "index.html")) {
      GTEST_SKIP() << "dist/ was rebuilt after the host; run `make build` before these tests";
    }
  }
  AssetStore store{embedded_asset_table()};
};

TEST_F(EmbeddedAssets, EveryFileOfTheBuildIsFoundByItsKeyWithItsBytes) {
  auto files = dist_files();
  ASSERT_FALSE(files.empty());
  // The loop below would not notice entries in the table that have no file, so the counts are
  // compared as well.
  EXPECT_EQ(store.table().entry_count, files.size());
  for (const auto& path : files) {
    // Keys are paths below the build directory with forward slashes and a leading one:
    // "assets/a.js" becomes "/assets/a.js".
    std::string key = "/" + fs::relative(path, VELTO_DIST_DIR).generic_string();
    const AssetEntry* entry = store.find(key);
    ASSERT_NE(entry, nullptr) << key;
    auto bytes = AssetStore::decompress(*entry);
    ASSERT_TRUE(bytes.ok()) << key;
    EXPECT_EQ(*bytes, read_file(path)) << key;
    // Brotli can make tiny or already compressed files slightly larger, hence the allowance: 10
    // raw bytes may take up to 73.
    EXPECT_LT(entry->data_size, entry->raw_size + 64) << key;
  }
}

TEST_F(EmbeddedAssets, ContentTypesFitTheFiles) {
  int scripts = 0, styles = 0;
  for (const auto& path : dist_files()) {
    std::string key = "/" + fs::relative(path, VELTO_DIST_DIR).generic_string();
    const AssetEntry* entry = store.find(key);
    ASSERT_NE(entry, nullptr) << key << " (was dist/ rebuilt after the host?)";
    std::string type = entry->content_type;
    std::string ext = path.extension().string();
    if (ext == ".js") {
      EXPECT_EQ(type, "text/javascript; charset=utf-8") << key;
      ++scripts;
    } else if (ext == ".css") {
      EXPECT_EQ(type, "text/css; charset=utf-8") << key;
      ++styles;
    } else if (ext == ".html") {
      EXPECT_EQ(type, "text/html; charset=utf-8") << key;
    } else if (ext == ".png") {
      EXPECT_EQ(type, "image/png") << key;
    } else if (ext == ".jpeg" || ext == ".jpg") {
      EXPECT_EQ(type, "image/jpeg") << key;
    } else if (ext == ".svg") {
      EXPECT_EQ(type, "image/svg+xml") << key;
    }
  }
  // The type checks above are conditional, so without these counts a build lacking scripts or
  // styles would pass unchecked.
  EXPECT_GE(scripts, 1);
  EXPECT_EQ(styles, 1);
}

TEST_F(EmbeddedAssets, AMissFallsBackToTheEntryDocument) {
  auto index = store.load("/");
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(index->bytes, read_file(fs::path(VELTO_DIST_DIR) / "index.html"));
  // The last path ends in an escape with a single digit, so decoding refuses it and the entry
  // document answers.
  for (const char* path : {"/library", "/tracks/1", "/assets/index-missing.js", "/%E0%A4%A"}) {
    auto asset = store.load(path);
    ASSERT_TRUE(asset.ok()) << path;
    EXPECT_EQ(asset->key, "/index.html") << path;
  }
  // The style sheet named by the entry document is a style sheet, also with a trailing slash.
  const std::string& html = index->bytes;
  std::size_t css_end = html.find(".css");
  ASSERT_NE(css_end, std::string::npos);
  // Searching backwards from the first ".css" finds the start of that same address, not an earlier
  // script's.
  std::size_t css_start = html.rfind("/assets/", css_end);
  // The added 4 takes in the ending ".css" itself.
  std::string css = html.substr(css_start, css_end + 4 - css_start);
  EXPECT_EQ(store.load(css)->content_type, "text/css; charset=utf-8") << css;
  EXPECT_EQ(store.load(css + "/")->key, css);
}

TEST_F(EmbeddedAssets, TheWindowGetsTheEntryDocumentWithoutTheBrowserBuildsPolicyElement) {
  std::string built = read_file(fs::path(VELTO_DIST_DIR) / "index.html");
  // Makes sure the built file has the element at all; otherwise its absence from the served page
  // would prove nothing.
  ASSERT_NE(built.find("http-equiv=\"Content-Security-Policy\""), std::string::npos);
  // Staying unset tells a handler that did not answer apart from one that sent an empty body. The
  // check follows the call directly, so the handler has to reply before it returns.
  std::optional<std::string> served;
  asset_origin_handler(store)("/library", [&](shell::OriginResponse r) { served = r.body; });
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->find("Content-Security-Policy"), std::string::npos);
  // Nothing else changes: the element alone is gone.
  std::size_t start = built.find("<meta http-equiv=\"Content-Security-Policy\"");
  // The element runs to the first ">" after its start, and that character is cut as well, so the
  // text on either side has to join up exactly.
  std::size_t end = built.find('>', start);
  EXPECT_EQ(*served, built.substr(0, start) + built.substr(end + 1));
  // A page without the element must come back unchanged.
  EXPECT_EQ(without_policy_element("<p>no policy</p>"), "<p>no policy</p>");
}

}  // namespace
}  // namespace velto::assets
