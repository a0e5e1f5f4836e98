// The compiled-in asset table: static data written by tools/assetpack, read without any set-up.
#pragma once

#include <cstdint>
#include <string_view>

#include "assets/perfect_hash.hpp"

namespace velto::assets {

struct AssetEntry {
  const char* key;  // begins with "/"; nullptr in an empty slot
  std::uint32_t key_size;
  const unsigned char* data;  // Brotli stream
  std::uint32_t data_size;
  std::uint32_t raw_size;  // size once decompressed
  const char* content_type;

  std::string_view key_view() const {
    return key == nullptr ? std::string_view{} : std::string_view{key, key_size};
  }
};

struct AssetTable {
  std::uint64_t seed;
  const AssetEntry* slots;
  std::uint32_t slot_count;
  const Displacement* displacements;
  std::uint32_t bucket_count;
  std::uint32_t entry_count;
};

// The table generated from the UI build (defined in the generated source file).
const AssetTable& embedded_asset_table();

}  // namespace velto::assets
