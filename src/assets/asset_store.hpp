// Answers the web view's requests for its own origin from the compiled-in asset table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "assets/asset_table.hpp"
#include "support/result.hpp"

namespace velto::assets {

struct Asset {
  std::string_view key;
  std::string_view content_type;
  std::string bytes;  // decompressed
};

// Percent-decoding of a URL path; nullopt when a "%" is not followed by two hex digits.
std::optional<std::string> percent_decode(std::string_view text);

class AssetStore {
 public:
  static constexpr std::size_t kMaxPathLength = 2048;
  static constexpr std::string_view kEntryKey = "/index.html";

  explicit AssetStore(const AssetTable& table) : table_(table) {}

  // Exact key lookup: one hash, one comparison.
  const AssetEntry* find(std::string_view key) const;

  // The entry that answers a request path (no query or fragment): the path itself, then with
  // ".html", then with "/index.html", then the entry document. Malformed percent-encoding and
  // over-long paths skip straight to the entry document. nullptr only when that is missing.
  const AssetEntry* resolve(std::string_view request_path) const;

  // resolve() plus decompression.
  Result<Asset> load(std::string_view request_path) const;

  static Result<std::string> decompress(const AssetEntry& entry);

  const AssetTable& table() const { return table_; }

 private:
  const AssetTable& table_;
};

}  // namespace velto::assets
