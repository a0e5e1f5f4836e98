/*
 * Checks path lookup, decompression, percent-decoding and the choice of content type on a handful
 * of literal files. SmallTable compresses the files, has assetpack lay out the slots and points an
 * AssetTable at its own storage; AssetLookupTest puts an AssetStore over that table. The
 * parameterized suites run one path or one file per case, so a further example is one more row.
 * The store and its table borrow from the SmallTable, which has to outlive them.
 */
#include "assets/asset_store.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "assetpack/pack.hpp"
#include "assets/content_type.hpp"

namespace velto::assets {
namespace {

// A table built the way the packer builds one, from a few small files.
class SmallTable {
 public:
  explicit SmallTable(std::vector<std::pair<std::string, std::string>> files) {
    std::vector<std::string> keys;
    for (auto& [key, raw] : files) {
      keys.push_back(key);
      compressed_.push_back(assetpack::brotli_compress(raw));
      raw_sizes_.push_back(static_cast<std::uint32_t>(raw.size()));
      types_.push_back(std::string(content_type_for(key, raw)));
    }
    // The keys must be in their final place before the slots below take pointers to their
    // characters.
    keys_.assign(keys.begin(), keys.end());
    // The result is dereferenced unchecked, so the files given must be ones a layout can be built
    // for.
    layout_ = *assetpack::build_layout(keys);
    for (int index : layout_.slot_entries) {
      // A negative index marks a slot without a file. Its null key is what find() takes as a miss.
      if (index < 0) {
        slots_.push_back({nullptr, 0, nullptr, 0, 0, nullptr});
        continue;
      }
      // The layout's indexes follow the order of keys, which is also the order of the compressed
      // bytes, sizes and types.
      auto i = static_cast<std::size_t>(index);
      slots_.push_back({keys_[i].c_str(), static_cast<std::uint32_t>(keys_[i].size()),
                        reinterpret_cast<const unsigned char*>(compressed_[i].data()),
                        static_cast<std::uint32_t>(compressed_[i].size()), raw_sizes_[i],
                        types_[i].c_str()});
    }
    // The addresses are taken after the last slot was added, since a growing vector moves its
    // elements. They point into this object, so a copy's table would still refer to the original.
    table_ = AssetTable{layout_.seed,
                        slots_.data(),
                        layout_.slot_count,
                        layout_.displacements.data(),
                        static_cast<std::uint32_t>(layout_.displacements.size()),
                        static_cast<std::uint32_t>(keys_.size())};
  }
  const AssetTable& table() const { return table_; }

 private:
  // A deque does not move its elements when it grows at the end. Short strings keep their
  // characters inside the string object, so moving them would break the pointers held by the
  // slots.
  std::deque<std::string> keys_;
  std::deque<std::string> compressed_;
  std::vector<std::uint32_t> raw_sizes_;
  std::deque<std::string> types_;
  assetpack::Layout layout_;
  std::vector<AssetEntry> slots_;
  AssetTable table_{};
};

const std::string kIndex = "<!doctype html><html><body><div id=\"root\"></div></body></html>";

class AssetLookupTest : public ::testing::Test {
 protected:
  // The set covers each step of resolve(): exact names, a page reached without ".html", a
  // directory with its own index, and a key with a blank that needs decoding.
  SmallTable files_{{
      {"/index.html", kIndex},
      {"/assets/index-Ab12.css", "body{color:#fff}"},
      {"/assets/index-Cd34.js", "console.log(1)"},
      {"/brand/logo.png", std::string("\x89PNG\r\n\x1a\n", 8) + "pixels"},
      {"/about.html", "<!doctype html><p>about</p>"},
      {"/docs/index.html", "<!doctype html><p>docs</p>"},
      {"/with space.txt", "spaced"},
  }};
  // Declared after files_, because members are built in order and the store keeps a reference to
  // that table.
  AssetStore store_{files_.table()};

  // An empty result means that no entry answered, which keeps a miss apart from the fallback to
  // "/index.html".
  std::string key_for(std::string_view path) {
    const AssetEntry* e = store_.resolve(path);
    return e == nullptr ? "" : std::string(e->key_view());
  }
};

struct LookupCase {
  const char* path;
  const char* key;
};

class AssetResolveTest : public AssetLookupTest,
                         public ::testing::WithParamInterface<LookupCase> {};

TEST_P(AssetResolveTest, FindsTheEntryThatAnswersAPath) {
  EXPECT_EQ(key_for(GetParam().path), GetParam().key);
}

// Decoding comes before the lookup: "%62" is 6 * 16 + 2 = 98, the letter b, and "%2f" becomes a
// slash like one typed plainly. "%00" decodes to a zero byte, which matches no key and so ends at
// the entry document.
INSTANTIATE_TEST_SUITE_P(
    Paths, AssetResolveTest,
    ::testing::Values(LookupCase{"", "/index.html"}, LookupCase{"/", "/index.html"},
                      LookupCase{"/assets/index-Ab12.css", "/assets/index-Ab12.css"},
                      LookupCase{"/brand/logo.png", "/brand/logo.png"},
                      LookupCase{"/brand/logo.png/", "/brand/logo.png"},  // trailing slash
                      LookupCase{"/about", "/about.html"}, LookupCase{"/docs", "/docs/index.html"},
                      LookupCase{"/docs/", "/docs/index.html"},
                      LookupCase{"/with%20space.txt", "/with space.txt"},
                      LookupCase{"/%62rand/logo.png", "/brand/logo.png"},
                      LookupCase{"/library", "/index.html"},  // a route of the UI
                      LookupCase{"/tracks/42/lyrics", "/index.html"},
                      LookupCase{"/assets/index-Zz99.js", "/index.html"},
                      LookupCase{"/brand/logo.png//", "/index.html"},
                      LookupCase{"/%zz", "/index.html"},  // malformed encoding
                      LookupCase{"/%", "/index.html"}, LookupCase{"/%4", "/index.html"},
                      LookupCase{"/brand%2flogo.png", "/brand/logo.png"},
                      LookupCase{"/%00", "/index.html"}));

TEST_F(AssetLookupTest, AnOverLongPathGetsTheEntryDocument) {
  std::string path = "/" + std::string(1 << 20, 'a');
  EXPECT_EQ(key_for(path), "/index.html");
  // This starts with a real key, but its 15 characters and 2048 slashes make 2063, over the limit,
  // so it is not looked up at all.
  EXPECT_EQ(key_for("/brand/logo.png" + std::string(AssetStore::kMaxPathLength, '/')),
            "/index.html");
}

TEST_F(AssetLookupTest, LoadsDecompressedBytesWithTheirType) {
  auto css = store_.load("/assets/index-Ab12.css");
  ASSERT_TRUE(css.ok());
  EXPECT_EQ(css->bytes, "body{color:#fff}");
  EXPECT_EQ(css->content_type, "text/css; charset=utf-8");
  // A route without a file of its own must bring the entry document's type along with its bytes,
  // or the web view would not show it as a page.
  auto route = store_.load("/library");
  ASSERT_TRUE(route.ok());
  EXPECT_EQ(route->bytes, kIndex);
  EXPECT_EQ(route->content_type, "text/html; charset=utf-8");
}

// find() has none of the leniency of resolve(): no added slash or ending, no trimming, and neither
// a prefix nor a longer text matches.
TEST_F(AssetLookupTest, ExactLookupNeedsTheWholeKey) {
  EXPECT_NE(store_.find("/index.html"), nullptr);
  EXPECT_EQ(store_.find("/index.htm"), nullptr);
  EXPECT_EQ(store_.find("index.html"), nullptr);
  EXPECT_EQ(store_.find("/index.html "), nullptr);
  EXPECT_EQ(store_.find(""), nullptr);
}

// With no "/index.html" in the table the last fallback misses too, so resolve() gives nullptr and
// load() has to turn that into an error.
TEST(AssetStoreWithoutEntry, AnswersNothingRatherThanCrashing) {
  SmallTable files{{{"/a.js", "1"}}};
  AssetStore store(files.table());
  EXPECT_EQ(store.resolve("/missing"), nullptr);
  EXPECT_FALSE(store.load("/missing").ok());
}

TEST(PercentDecode, DecodesOrRefuses) {
  EXPECT_EQ(percent_decode("a%2Fb%20c"), "a/b c");
  // Three escapes give the three bytes of one UTF-8 character; decoding works byte by byte and
  // does not check the result as text.
  EXPECT_EQ(percent_decode("%e2%9c%93"), "\xe2\x9c\x93");
  // A plus sign stands for a blank in form data, not in a path, so it stays.
  EXPECT_EQ(percent_decode("+"), "+");
  EXPECT_EQ(percent_decode("%"), std::nullopt);
  // Here the length is right but "g" is no hex digit; the cases around it fail for want of digits.
  EXPECT_EQ(percent_decode("%g0"), std::nullopt);
  EXPECT_EQ(percent_decode("abc%2"), std::nullopt);
}

struct TypeCase {
  const char* name;
  std::string contents;
  const char* type;
};

class ContentTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ContentTypeTest, ComesFromTheNameAndTheBytes) {
  EXPECT_EQ(content_type_for(GetParam().name, GetParam().contents), GetParam().type);
}

// Cases are named by their index because the file names repeat and hold characters that a test
// name may not contain. The last file has neither a listed ending nor known bytes and gets the
// general binary type.
INSTANTIATE_TEST_SUITE_P(
    Files, ContentTypeTest,
    ::testing::Values(TypeCase{"/index.html", "<!doctype html>", "text/html; charset=utf-8"},
                      TypeCase{"/assets/index-x.js", "export{}", "text/javascript; charset=utf-8"},
                      TypeCase{"/assets/index-x.css", "a{}", "text/css; charset=utf-8"},
                      TypeCase{"/logo.PNG", std::string("\x89PNG\r\n\x1a\n", 8), "image/png"},
                      TypeCase{"/hero.jpeg", "\xff\xd8\xff\xe0", "image/jpeg"},
                      TypeCase{"/favicon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
                               "image/svg+xml"},
                      // The bytes of a picture win over a misleading name.
                      TypeCase{"/hero.png", "\xff\xd8\xff\xe0", "image/jpeg"},
                      // Without a known name, the bytes decide.
                      TypeCase{"/noext", "  <!DOCTYPE html><html>", "text/html; charset=utf-8"},
                      TypeCase{"/noext", "<?xml version=\"1.0\"?><svg/>", "image/svg+xml"},
                      TypeCase{"/noext", std::string("\x89PNG\r\n\x1a\n", 8), "image/png"},
                      TypeCase{"/blob.bin", "\x01\x02", "application/octet-stream"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace velto::assets
