/*
 * Chooses a content type from a file's first bytes and its name. Picture signatures are checked
 * first and settle the matter; after them comes a known extension, then markup recognised in the
 * bytes, and last the general binary type. The views returned refer to constants, so they stay
 * valid after the arguments are gone.
 */
#include "assets/content_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace velto::assets {
namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kScript = "text/javascript; charset=utf-8";
constexpr std::string_view kCss = "text/css; charset=utf-8";
constexpr std::string_view kPng = "image/png";
constexpr std::string_view kJpeg = "image/jpeg";
constexpr std::string_view kSvg = "image/svg+xml";
constexpr std::string_view kOctets = "application/octet-stream";

// Endings are in lower case and without the dot, because the lookup compares them with a lowered
// extension. The array's size is written out and has to grow with a new row.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kByExtension{{
    {"html", kHtml},
    {"htm", kHtml},
    {"js", kScript},
    {"mjs", kScript},
    {"css", kCss},
    {"png", kPng},
    {"jpg", kJpeg},
    {"jpeg", kJpeg},
    {"svg", kSvg},
    {"json", "application/json"},
    {"webmanifest", "application/manifest+json"},
    {"ico", "image/x-icon"},
    {"webp", "image/webp"},
    {"woff2", "font/woff2"},
    {"txt", "text/plain; charset=utf-8"},
}};

// Gives up to n characters in lower case, counted after the leading blanks: "  <!DOCTYPE" becomes
// "<!doctype".
std::string lower_prefix(std::string_view contents, std::size_t n) {
  std::string out;
  for (char c : contents) {
    if (out.empty() && std::isspace(static_cast<unsigned char>(c))) continue;  // leading blanks
    if (out.size() == n) break;
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

// The type the bytes themselves declare, for the kinds the UI ships.
std::string_view sniff(std::string_view contents) {
  constexpr std::string_view kPngMagic{"\x89PNG\r\n\x1a\n", 8};
  if (contents.substr(0, 8) == kPngMagic) return kPng;
  // The casts matter where char is signed: the byte 0xff would otherwise compare as -1 and not
  // match.
  if (contents.size() >= 3 && static_cast<unsigned char>(contents[0]) == 0xff &&
      static_cast<unsigned char>(contents[1]) == 0xd8 &&
      static_cast<unsigned char>(contents[2]) == 0xff) {
    return kJpeg;
  }
  std::string head = lower_prefix(contents, 512);
  if (head.starts_with("<!doctype html") || head.starts_with("<html")) return kHtml;
  // An XML declaration alone does not make a picture; "<svg" must also appear in the 512
  // characters kept.
  if (head.starts_with("<svg") ||
      (head.starts_with("<?xml") && head.find("<svg") != std::string::npos)) {
    return kSvg;
  }
  return {};
}

}  // namespace

std::string_view content_type_for(std::string_view name, std::string_view contents) {
  std::string_view sniffed = sniff(contents);
  // Picture bytes are unambiguous: they win over a misleading name.
  if (sniffed == kPng || sniffed == kJpeg) return sniffed;

  // The dot is searched for in the last path component alone, so a dot in a directory name, as in
  // "/v1.2/readme", is not taken for an extension.
  std::size_t slash = name.rfind('/');
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  std::size_t dot = base.rfind('.');
  // A name that ends in a dot has no extension and falls through to the bytes.
  if (dot != std::string_view::npos && dot + 1 < base.size()) {
    std::string ext(base.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [known, type] : kByExtension) {
      // A listed ending wins over sniffed markup: a ".txt" file that starts with "<html" stays
      // plain text.
      if (known == ext) return type;
    }
  }
  return sniffed.empty() ? kOctets : sniffed;
}

}  // namespace velto::assets
