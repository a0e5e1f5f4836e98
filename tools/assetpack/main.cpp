// assetpack DIST_FOLDER OUT_SOURCE: packs the UI build into a C++ source file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pack.hpp"

namespace {

// Leaves the output untouched when nothing changed, so the host is not recompiled needlessly.
bool write_if_changed(const std::filesystem::path& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    std::stringstream old;
    old << in.rdbuf();
    if (in.good() && old.str() == text) return true;
  }
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.good()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velto::assetpack;
  if (argc != 3) {
    std::fprintf(stderr, "usage: assetpack DIST_FOLDER OUT_SOURCE\n");
    return 2;
  }
  auto files = pack_folder(argv[1]);
  if (!files) {
    std::fprintf(stderr, "assetpack: %s\n", files.error().c_str());
    return 1;
  }
  bool has_entry = false;
  std::vector<std::string> keys;
  std::string entry_html;
  for (const auto& f : *files) {
    keys.push_back(f.key);
    if (f.key == "/index.html") {
      has_entry = true;
      std::ifstream in(std::filesystem::path(argv[1]) / "index.html", std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      entry_html = text.str();
    }
  }
  if (!has_entry) {
    std::fprintf(stderr,
                 "assetpack: %s has no index.html; run `make build` (or `npx vite build`)\n",
                 argv[1]);
    return 1;
  }
  // The entry document names the script and style sheet by their hashed names: a build caught
  // half-written would give a window without its UI.
  if (auto missing = missing_references(entry_html, keys); !missing.empty()) {
    std::fprintf(
        stderr,
        "assetpack: %s/index.html names %s, which is not in the build; run `make build` again\n",
        argv[1], missing.front().c_str());
    return 1;
  }
  auto layout = build_layout(keys);
  if (!layout) {
    std::fprintf(stderr, "assetpack: %s\n", layout.error().c_str());
    return 1;
  }
  if (!write_if_changed(argv[2], generate_source(*files, *layout))) {
    std::fprintf(stderr, "assetpack: cannot write %s\n", argv[2]);
    return 1;
  }
  std::size_t raw = 0, packed = 0;
  for (const auto& f : *files) {
    raw += f.raw_size;
    packed += f.compressed.size();
  }
  std::printf("assetpack: %zu files, %zu bytes -> %zu bytes (brotli 11)\n", files->size(), raw,
              packed);
  return 0;
}
