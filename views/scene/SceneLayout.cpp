// The example scene's layout rules.
#include "views/scene/SceneLayout.h"

#include <algorithm>

// This text repeats by hand the arithmetic of the constructor below and the colours set in
// BuildScene, so a change to either must be made here too.
const char kSceneLayoutRules[] =
    "Layout, in units of the window (W x H), integer divisions rounded down:\n"
    "  background (236, 239, 244) everywhere else\n"
    "  panel    (W/16, H/12, 7W/16, 5H/6): white, border 3 wide (44, 82, 130), corners 10\n"
    "  text     (panel.x + 12, panel.y + 12, panel.w - 24, 28): \"Pictor\" in (20, 20, 20) at\n"
    "           its left, baseline 20 below its top\n"
    "  image    (panel.x + 12, panel.y + 52, S, S), S = min(panel.w - 24, panel.h - 64): a 32 x "
    "32\n"
    "           PNG of four quadrants, red (200, 40, 40), green (40, 160, 60) across the top,\n"
    "           blue (40, 80, 200), yellow (230, 200, 40) across the bottom\n"
    "  card     (9W/16, H/12, 3W/8, H/3): (255, 214, 102), casting a grey shadow blurred with\n"
    "           radius 8, moved 5 right and 5 down\n"
    "  clip     a circle at (3W/4, 3H/4) of radius R = min(W, H)/6 showing vertical stripes 10\n"
    "           wide from its frame's left, (200, 30, 30) then (30, 30, 120)\n"
    "At --scale 2 every unit is two pixels.\n";

// For 640 x 480 the panel is (40, 40, 280, 400), the text box (52, 52, 256, 28), the image 256
// square at (52, 92), the card (360, 40, 240, 160) and the circle has radius 80 about (480, 360).
// Products are formed before dividing: at width 100 the panel is 700/16 = 43 wide, not 7 * 6 = 42.
SceneLayout::SceneLayout(long long width, long long height) {
  auto units = [](long long value) { return static_cast<double>(value); };
  panel = {units(width / 16), units(height / 12), units(7 * width / 16), units(5 * height / 6)};
  textBox = {panel.x + 12, panel.y + 12, panel.width - 24, 28};
  const double side =
      std::min(static_cast<double>(panel.width) - 24, static_cast<double>(panel.height) - 64);
  // A small window would make the side negative: at width 40 the panel is 17 wide and 17 - 24 =
  // -7, so the image gets size 0.
  image = {panel.x + 12, panel.y + 52, std::max(side, 0.0), std::max(side, 0.0)};
  card = {units(9 * width / 16), units(height / 12), units(3 * width / 8), units(height / 3)};
  clipRadius = std::min(width, height) / 6;
  clipCentre = {units(3 * width / 4), units(3 * height / 4)};
  clipFrame = {clipCentre.x - units(clipRadius), clipCentre.y - units(clipRadius),
               units(2 * clipRadius), units(2 * clipRadius)};
}
