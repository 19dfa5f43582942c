// The PNG the scene shows: 32 x 32 pixels in four flat quadrants, red (200, 40, 40) at the top
// left, green (40, 160, 60) at the top right, blue (40, 80, 200) at the bottom left and yellow
// (230, 200, 40) at the bottom right (examples/pictor/quadrants.png, built in).
#pragma once

extern const unsigned char kQuadrantsPNG[];
extern const unsigned long kQuadrantsPNGLength;
