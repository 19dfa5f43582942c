// Debug text of Support framework geometry: "(x y;  w h)" for rectangles, "{x, y}" for points.
#pragma once

#include "host/support/CoordRect.h"

#include <ostream>

namespace Zenth {

std::ostream &operator<<(std::ostream &stream, Coord value);
std::ostream &operator<<(std::ostream &stream, const CoordPoint &point);
std::ostream &operator<<(std::ostream &stream, const CoordSize &size);
std::ostream &operator<<(std::ostream &stream, const CoordRect &rect);

} // namespace Zenth
