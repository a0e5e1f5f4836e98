// Build-time side of the asset store: reads the UI build, compresses every file and searches a
// perfect-hash layout, then writes the C++ source that the host compiles in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/perfect_hash.hpp"
#include "support/result.hpp"

namespace velto::assetpack {

struct PackedFile {
  std::string key;  // "/" + path relative to the build folder, with "/" separators
  std::string compressed;
  std::uint32_t raw_size = 0;
  std::string content_type;
};

struct Layout {
  std::uint64_t seed = 0;
  std::uint32_t slot_count = 0;
  std::vector<assets::Displacement> displacements;  // one per bucket
  std::vector<int> slot_entries;                    // entry index per slot, -1 when empty
};

// Searches displacements so that every key lands in its own slot.
Result<Layout> build_layout(const std::vector<std::string>& keys);

std::string brotli_compress(const std::string& raw);

Result<std::vector<PackedFile>> pack_folder(const std::filesystem::path& folder);

// Local files ("/...") that the entry document names in src and href attributes but that are not
// among the packed keys; empty when the build is consistent.
std::vector<std::string> missing_references(const std::string& entry_html,
                                            const std::vector<std::string>& keys);

std::string generate_source(const std::vector<PackedFile>& files, const Layout& layout);

}  // namespace velto::assetpack
