/*
 * Turns window geometry into JSON and back, and fits a saved frame to the work areas present now.
 * Loading and parsing answer null for what they cannot use, so a caller needs its own default.
 * Placement touches no file: it picks an area by overlap, limits the size and then moves the
 * frame, in that order because the position limits depend on the final size.
 */
#include "desktop/window_geometry.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/platform.hpp"

namespace velto::desktop {
namespace {

// Coordinates and sizes beyond this are not a desktop's.
constexpr int kLimit = 1 << 20;

// Shared area, or 0 when the rectangles only touch or lie apart. Both spans need the sign check,
// as two negative ones would multiply to a positive area.
long long overlap(const Rect& a, const Rect& b) {
  long long w = std::min<long long>(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  long long h = std::min<long long>(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

std::string serialize_geometry(const WindowGeometry& g) {
  return nlohmann::json{{"x", g.bounds.x},
                        {"y", g.bounds.y},
                        {"width", g.bounds.width},
                        {"height", g.bounds.height},
                        {"maximized", g.maximized}}
             .dump() +
         "\n";
}

std::optional<WindowGeometry> parse_geometry(std::string_view text) {
  // With exceptions off, malformed text yields a discarded value, which fails the object test
  // below.
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  auto number = [&](const char* key) -> std::optional<int> {
    auto it = json.find(key);
    if (it == json.end() || !it->is_number_integer()) return std::nullopt;
    auto value = it->get<long long>();
    if (value < -kLimit || value > kLimit) return std::nullopt;
    return static_cast<int>(value);
  };
  auto x = number("x"), y = number("y"), width = number("width"), height = number("height");
  if (!x || !y || !width || !height || *width <= 0 || *height <= 0) return std::nullopt;
  auto maximized = json.find("maximized");
  WindowGeometry out{{*x, *y, *width, *height},
                     maximized != json.end() && maximized->is_boolean() && maximized->get<bool>()};
  return out;
}

std::optional<WindowGeometry> load_geometry(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return parse_geometry(text.str());
}

Result<bool> save_geometry(const std::filesystem::path& file, const WindowGeometry& geometry) {
  return platform::write_file_atomically(file, serialize_geometry(geometry));
}

WindowGeometry place_window(const WindowGeometry& saved, const std::vector<Rect>& work_areas,
                            int min_width, int min_height) {
  WindowGeometry out = saved;
  out.bounds.width = std::max(out.bounds.width, min_width);
  out.bounds.height = std::max(out.bounds.height, min_height);
  if (work_areas.empty()) return out;
  const Rect* area = &work_areas.front();
  long long best = 0;
  for (const Rect& candidate : work_areas) {
    long long shared = overlap(saved.bounds, candidate);
    if (shared > best) {
      best = shared;
      area = &candidate;
    }
  }
  Rect& b = out.bounds;
  // The minimum beats the area: with a minimum of 640, a 600 wide area still gives a 640 wide
  // window.
  b.width = std::min(b.width, std::max(area->width, min_width));
  b.height = std::min(b.height, std::max(area->height, min_height));
  if (best == 0) {
    // Its monitor is gone: centred on the first work area.
    b.x = area->x + (area->width - b.width) / 2;
    b.y = area->y + (area->height - b.height) / 2;
  }
  // For a width of 800 in an area from 0 to 1920 the largest x is 1120, so 1700 becomes 1120. When
  // the window is wider than the area, the inner max keeps the upper bound from falling below the
  // lower one, which std::clamp does not allow.
  b.x = std::clamp(b.x, area->x, std::max(area->x, area->x + area->width - b.width));
  b.y = std::clamp(b.y, area->y, std::max(area->y, area->y + area->height - b.height));
  return out;
}

}  // namespace velto::desktop
