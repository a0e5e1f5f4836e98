#include "pack.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <fstream>
#include <numeric>
#include <sstream>

#include "assets/content_type.hpp"

namespace velto::assetpack {
namespace {

constexpr std::uint32_t kKeysPerBucket = 2;
constexpr int kSeedAttempts = 64;

bool try_seed(const std::vector<std::string>& keys, std::uint64_t seed, Layout& layout) {
  const auto n = static_cast<std::uint32_t>(keys.size());
  const std::uint32_t slot_count = std::max<std::uint32_t>(1, n + n / 4);
  const std::uint32_t bucket_count =
      std::max<std::uint32_t>(1, (n + kKeysPerBucket - 1) / kKeysPerBucket);

  std::vector<assets::KeyHash> hashes;
  std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
  for (std::uint32_t i = 0; i < n; ++i) {
    hashes.push_back(assets::hash_key(keys[i], seed));
    buckets[assets::bucket_of(hashes.back(), bucket_count)].push_back(i);
  }
  std::vector<std::uint32_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  std::vector<int> slots(slot_count, -1);
  std::vector<assets::Displacement> displacements(bucket_count, {0, 0});
  for (std::uint32_t b : order) {
    if (buckets[b].empty()) break;
    bool placed = false;
    for (std::uint32_t d0 = 0; d0 < slot_count && !placed; ++d0) {
      for (std::uint32_t d1 = 0; d1 < slot_count && !placed; ++d1) {
        std::vector<std::uint32_t> taken;
        bool fits = true;
        for (std::uint32_t key : buckets[b]) {
          std::uint32_t s = assets::slot_of(hashes[key], {d0, d1}, slot_count);
          if (slots[s] != -1 || std::find(taken.begin(), taken.end(), s) != taken.end()) {
            fits = false;
            break;
          }
          taken.push_back(s);
        }
        if (!fits) continue;
        for (std::size_t k = 0; k < taken.size(); ++k)
          slots[taken[k]] = static_cast<int>(buckets[b][k]);
        displacements[b] = {d0, d1};
        placed = true;
      }
    }
    if (!placed) return false;
  }
  layout = Layout{seed, slot_count, std::move(displacements), std::move(slots)};
  return true;
}

void append_literal(std::ostringstream& out, const std::string& bytes) {
  // Printable bytes stay as they are, the rest become octal escapes; long literals are split.
  static constexpr char kOctal[] = "01234567";
  std::size_t column = 0;
  out << "\"";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (column > 100) {
      out << "\"\n    \"";
      column = 0;
    }
    if (c == '"' || c == '\\') {
      out << '\\' << c;
      column += 2;
    } else if (c >= 0x20 && c < 0x7f && c != '?') {
      out << c;
      column += 1;
    } else {
      out << '\\' << kOctal[(c >> 6) & 7] << kOctal[(c >> 3) & 7] << kOctal[c & 7];
      column += 4;
    }
  }
  out << "\"";
}

std::string cxx_string(const std::string& text) {
  std::ostringstream out;
  append_literal(out, text);
  return out.str();
}

}  // namespace

Result<Layout> build_layout(const std::vector<std::string>& keys) {
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
    return fail("duplicate asset key");
  }
  Layout layout;
  for (int attempt = 0; attempt < kSeedAttempts; ++attempt) {
    std::uint64_t seed = assets::mix64(0x5eed0000ULL + static_cast<std::uint64_t>(attempt));
    if (try_seed(keys, seed, layout)) return layout;
  }
  return fail("no perfect-hash layout found for " + std::to_string(keys.size()) + " keys");
}

std::string brotli_compress(const std::string& raw) {
  std::size_t out_size = BrotliEncoderMaxCompressedSize(raw.size());
  if (out_size == 0) out_size = raw.size() + 1024;
  std::string out(out_size, '\0');
  BROTLI_BOOL ok =
      BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC,
                            raw.size(), reinterpret_cast<const std::uint8_t*>(raw.data()),
                            &out_size, reinterpret_cast<std::uint8_t*>(out.data()));
  if (!ok) return {};
  out.resize(out_size);
  return out;
}

Result<std::vector<PackedFile>> pack_folder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return fail(folder.string() + " is not a folder");
  std::vector<fs::path> paths;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->is_regular_file()) paths.push_back(it->path());
  }
  if (ec) return fail("cannot list " + folder.string() + ": " + ec.message());
  std::sort(paths.begin(), paths.end());

  std::vector<PackedFile> files;
  for (const fs::path& path : paths) {
    std::ifstream in(path, std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return fail("cannot read " + path.string());
    if (raw.size() > 0xffffffffULL) return fail(path.string() + " is too large");
    PackedFile file;
    file.key = "/" + fs::relative(path, folder).generic_string();
    file.compressed = brotli_compress(raw);
    if (file.compressed.empty() && !raw.empty()) return fail("cannot compress " + path.string());
    file.raw_size = static_cast<std::uint32_t>(raw.size());
    file.content_type = std::string(assets::content_type_for(file.key, raw));
    files.push_back(std::move(file));
  }
  return files;
}

std::vector<std::string> missing_references(const std::string& html,
                                            const std::vector<std::string>& keys) {
  std::vector<std::string> missing;
  for (const char* attribute : {"src=\"", "href=\""}) {
    std::string_view needle = attribute;
    for (std::size_t at = html.find(needle); at != std::string::npos;
         at = html.find(needle, at + 1)) {
      std::size_t start = at + needle.size();
      std::size_t end = html.find('"', start);
      if (end == std::string::npos) break;
      std::string ref = html.substr(start, end - start);
      if (!ref.starts_with("/") || ref.starts_with("//")) continue;  // not a file of this build
      ref = ref.substr(0, ref.find_first_of("?#"));
      if (std::find(keys.begin(), keys.end(), ref) == keys.end()) missing.push_back(ref);
    }
  }
  return missing;
}

std::string generate_source(const std::vector<PackedFile>& files, const Layout& layout) {
  std::ostringstream out;
  out << "// Generated by tools/assetpack from the UI build. Do not edit.\n"
      << "#include \"assets/asset_table.hpp\"\n\n"
      << "namespace velto::assets {\nnamespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "// " << files[i].key << " (" << files[i].raw_size << " bytes)\n"
        << "constexpr unsigned char kData" << i << "[] =\n    ";
    append_literal(out, files[i].compressed);
    out << ";\n\n";
  }
  out << "constexpr AssetEntry kSlots[] = {\n";
  for (int index : layout.slot_entries) {
    if (index < 0) {
      out << "    {nullptr, 0, nullptr, 0, 0, nullptr},\n";
      continue;
    }
    const PackedFile& f = files[static_cast<std::size_t>(index)];
    out << "    {" << cxx_string(f.key) << ", " << f.key.size() << ", kData" << index << ", "
        << f.compressed.size() << ", " << f.raw_size << ", " << cxx_string(f.content_type)
        << "},\n";
  }
  if (layout.slot_entries.empty()) out << "    {nullptr, 0, nullptr, 0, 0, nullptr},\n";
  out << "};\n\nconstexpr Displacement kDisplacements[] = {\n";
  for (const auto& d : layout.displacements)
    out << "    {" << d.d0 << ", " << d.d1 << "},\n";
  if (layout.displacements.empty()) out << "    {0, 0},\n";
  out << "};\n\n"
      << "constexpr AssetTable kTable{" << layout.seed << "ULL, kSlots, " << layout.slot_count
      << ", kDisplacements, " << layout.displacements.size() << ", " << files.size() << "};\n\n"
      << "}  // namespace\n\n"
      << "const AssetTable& embedded_asset_table() { return kTable; }\n\n"
      << "}  // namespace velto::assets\n";
  return out.str();
}

}  // namespace velto::assetpack
