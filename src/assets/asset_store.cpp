/*
 * Turns a request path into the bytes and content type of a compiled-in file. load() has resolve()
 * pick an entry, trying a few spellings of the decoded path through find(), and then unpacks it
 * with decompress(). A path that matches nothing ends at the entry document, so routes of the UI
 * get the page instead of an error. The table is only read, and each load() decompresses afresh.
 */
#include "assets/asset_store.hpp"

#include <brotli/decode.h>

#include <cstring>

namespace velto::assets {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: in "abc%2" the sign is at 3 and the size is 5, so it
    // is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex_value(text[i + 1]);
    int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

const AssetEntry* AssetStore::find(std::string_view key) const {
  if (table_.slot_count == 0 || table_.bucket_count == 0) return nullptr;
  KeyHash h = hash_key(key, table_.seed);
  Displacement d = table_.displacements[bucket_of(h, table_.bucket_count)];
  const AssetEntry& entry = table_.slots[slot_of(h, d, table_.slot_count)];
  // The hash leads an unknown key to some slot as well, so the stored key has to be compared.
  // Checking the sizes first keeps memcmp within both strings.
  if (entry.key == nullptr || entry.key_size != key.size()) return nullptr;
  return std::memcmp(entry.key, key.data(), key.size()) == 0 ? &entry : nullptr;
}

const AssetEntry* AssetStore::resolve(std::string_view request_path) const {
  if (request_path.size() <= kMaxPathLength) {
    std::string_view raw = request_path;
    // Just one slash is dropped, so "/docs/" is looked up as "/docs" and can reach
    // "/docs/index.html", while "/brand/logo.png//" keeps a slash and misses.
    if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
    if (auto decoded = percent_decode(raw)) {
      std::string& path = *decoded;
      if (path.empty()) return find(kEntryKey);
      if (path.front() != '/') path.insert(0, "/");
      if (const AssetEntry* hit = find(path)) return hit;
      if (const AssetEntry* hit = find(path + ".html")) return hit;
      if (const AssetEntry* hit = find(path + "/index.html")) return hit;
    }
  }
  return find(kEntryKey);
}

Result<std::string> AssetStore::decompress(const AssetEntry& entry) {
  std::string out(entry.raw_size, '\0');
  std::size_t out_size = out.size();
  BrotliDecoderResult rc = BrotliDecoderDecompress(entry.data_size, entry.data, &out_size,
                                                   reinterpret_cast<std::uint8_t*>(out.data()));
  // out_size goes in as the room available and comes back as the bytes written; a stream shorter
  // than the recorded size is refused too.
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.raw_size) {
    return fail("asset " + std::string(entry.key_view()) + " does not decompress");
  }
  return out;
}

Result<Asset> AssetStore::load(std::string_view request_path) const {
  const AssetEntry* entry = resolve(request_path);
  if (entry == nullptr) return fail("no asset answers " + std::string(request_path));
  auto bytes = decompress(*entry);
  if (!bytes) return fail(bytes.error());
  // The key and type are not copied from the table's strings; the decompressed bytes belong to the
  // Asset.
  return Asset{entry->key_view(), entry->content_type, std::move(*bytes)};
}

}  // namespace velto::assets
