// The one drawing primitive of the drawn controls' parts: a band along one edge of a rectangle.
#pragma once

#include "host/support/CoordRect.h"

class IGraphics;

// Fills a band w thick along side 0 (top), 1 (right), 2 (bottom) or 3 (left) of the rectangle,
// normalised from its corners, with the current fill colour; any other side draws nothing.
void DrawUILine(IGraphics *graphics, const Zenth::CoordRect &rect, int side, Zenth::Coord w);
