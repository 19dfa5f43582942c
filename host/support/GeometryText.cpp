// Writes geometry values as debug text, each number as a float.
#include "host/support/GeometryText.h"

namespace Zenth {

// Prints geometry through one Coord writer, so the numbers are narrowed to float and still follow
// the stream's own precision and flags.
std::ostream &operator<<(std::ostream &stream, Coord value) {
  return stream << static_cast<float>(value.Value());
}

std::ostream &operator<<(std::ostream &stream, const CoordPoint &point) {
  return stream << "{" << point.x << ", " << point.y << "}";
}

std::ostream &operator<<(std::ostream &stream, const CoordSize &size) {
  return stream << "{" << size.width << ", " << size.height << "}";
}

// Two spaces follow the semicolon: {1, 2, 3, 4} prints as "(1 2;  3 4)".
std::ostream &operator<<(std::ostream &stream, const CoordRect &rect) {
  return stream << "(" << rect.x << " " << rect.y << "; "
                << " " << rect.width << " " << rect.height << ")";
}

} // namespace Zenth
