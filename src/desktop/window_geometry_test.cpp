/*
 * Checks placement with a table of saved frames and work areas, and storage with a real file and
 * with malformed records. The table runs through one parameterised test that relies on the default
 * minimum of 640 by 480. Work areas are plain rectangles, so placement is tested without a
 * display.
 */
#include "desktop/window_geometry.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/platform.hpp"

namespace velto::desktop {
namespace {

// The second area begins where the first ends, so a frame at x 2000 overlaps only the second.
const std::vector<Rect> kTwoMonitors = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1024}};

// One row of the table. The expected value includes the maximised flag, which placement has to
// carry through unchanged.
struct Placement {
  const char* what;
  WindowGeometry saved;
  std::vector<Rect> areas;
  WindowGeometry expected;
};

class PlaceWindow : public ::testing::TestWithParam<Placement> {};

TEST_P(PlaceWindow, KeepsTheWindowVisible) {
  const auto& p = GetParam();
  EXPECT_EQ(place_window(p.saved, p.areas), p.expected) << p.what;
}

// The centred case works out as (1920 - 1000) / 2 = 460 and (1040 - 700) / 2 = 170. The frame
// hanging over the edges stops at 1920 - 800 = 1120 and 1040 - 600 = 440. With no work areas even
// y 9000 stays, and only the size changes.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceWindow,
    ::testing::Values(Placement{"a window that fits stays where it was",
                                {{120, 80, 1000, 700}, false},
                                kTwoMonitors,
                                {{120, 80, 1000, 700}, false}},
                      Placement{"on the second monitor it stays there",
                                {{2000, 100, 900, 700}, true},
                                kTwoMonitors,
                                {{2000, 100, 900, 700}, true}},
                      Placement{"a monitor that is gone: centred on the first area",
                                {{5000, 3000, 1000, 700}, false},
                                kTwoMonitors,
                                {{460, 170, 1000, 700}, false}},
                      Placement{"far to the left and above: centred too",
                                {{-4000, -4000, 800, 600}, false},
                                {{0, 0, 1280, 800}},
                                {{240, 100, 800, 600}, false}},
                      Placement{"hanging over the right and bottom edges: pulled in",
                                {{1700, 900, 800, 600}, false},
                                {{0, 0, 1920, 1040}},
                                {{1120, 440, 800, 600}, false}},
                      Placement{"partly above the work area (under a top panel): pulled down",
                                {{100, 10, 800, 600}, false},
                                {{0, 32, 1920, 1048}},
                                {{100, 32, 800, 600}, false}},
                      Placement{"smaller than the minimum: grown to it",
                                {{50, 50, 200, 100}, false},
                                kTwoMonitors,
                                {{50, 50, 640, 480}, false}},
                      Placement{"larger than the area: shrunk to it",
                                {{0, 0, 3000, 2000}, false},
                                {{0, 0, 1280, 800}},
                                {{0, 0, 1280, 800}, false}},
                      Placement{"an area below the minimum: the minimum wins, at the area's corner",
                                {{0, 0, 900, 700}, false},
                                {{0, 0, 600, 400}},
                                {{0, 0, 640, 480}, false}},
                      Placement{"no work areas known: only the minimum applies",
                                {{-50, 9000, 100, 100}, false},
                                {},
                                {{-50, 9000, 640, 480}, false}}));

TEST(WindowGeometryTest, RoundTripsThroughItsFile) {
  // The process id keeps parallel runs apart, and clearing the folder first removes what an
  // earlier run with the same id left.
  auto dir = std::filesystem::temp_directory_path() /
             ("velto-geometry-test-" + std::to_string(platform::process_id()));
  std::filesystem::remove_all(dir);
  auto file = dir / std::string(kGeometryFileName);
  EXPECT_FALSE(load_geometry(file));
  WindowGeometry saved{{120, 80, 1000, 700}, true};
  // The folder does not exist at this point, so the save is also expected to create it.
  ASSERT_TRUE(save_geometry(file, saved));
  EXPECT_EQ(load_geometry(file), saved);
  std::filesystem::remove_all(dir);
}

// The rejected texts include values that are no object, a missing height, a zero width, a string
// or a fraction for x, and an x beyond the 1 << 20 limit.
TEST(WindowGeometryTest, AnythingButACompleteRecordIsIgnored) {
  for (const char* text : {"", "null", "[]", "{\"x\":1,\"y\":2,\"width\":3}",
                           "{\"x\":1,\"y\":2,\"width\":0,\"height\":5}",
                           "{\"x\":\"1\",\"y\":2,\"width\":3,\"height\":4}",
                           "{\"x\":1.5,\"y\":2,\"width\":3,\"height\":4}",
                           "{\"x\":99999999999,\"y\":2,\"width\":3,\"height\":4}"}) {
    EXPECT_FALSE(parse_geometry(text)) << text;
  }
  // A negative x is valid, since a monitor can lie left of the origin, and a missing maximized
  // reads as false.
  EXPECT_EQ(parse_geometry("{\"x\":-10,\"y\":2,\"width\":3,\"height\":4}"),
            (WindowGeometry{{-10, 2, 3, 4}, false}));
}

}  // namespace
}  // namespace velto::desktop
