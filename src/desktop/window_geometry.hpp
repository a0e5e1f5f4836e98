// The window as it was left: its size, place and maximised state, saved on close in the data
// folder and put back on start, on a work area that is still there and never below the minimum.
// Sizes are the backend's own units (logical pixels under GTK, physical ones under Win32).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace velto::desktop {

// The smallest window the app's layout works in (logical pixels).
inline constexpr int kMinWindowWidth = 640;
inline constexpr int kMinWindowHeight = 480;
inline constexpr std::string_view kGeometryFileName = "window.json";

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct WindowGeometry {
  Rect bounds;  // the normal (not maximised) frame, in desktop coordinates
  bool maximized = false;
  bool operator==(const WindowGeometry&) const = default;
};

std::string serialize_geometry(const WindowGeometry& geometry);
// Null for anything but a complete record of plausible numbers.
std::optional<WindowGeometry> parse_geometry(std::string_view text);

// Reads the saved geometry; null when there is none or it does not parse.
std::optional<WindowGeometry> load_geometry(const std::filesystem::path& file);
// Writes it atomically (a reader sees the old file or the new one).
Result<bool> save_geometry(const std::filesystem::path& file, const WindowGeometry& geometry);

// Where a saved window goes now: on the work area it overlaps most (the first one when it
// overlaps none: its monitor is gone), no smaller than the minimum, no larger than the area, and
// moved so that all of it shows. Without work areas the saved geometry stays as it is.
WindowGeometry place_window(const WindowGeometry& saved, const std::vector<Rect>& work_areas,
                            int min_width = kMinWindowWidth, int min_height = kMinWindowHeight);

}  // namespace velto::desktop
