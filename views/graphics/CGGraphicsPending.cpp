// Text on the Core Graphics back end. Core Text output is not built yet: these calls draw nothing
// and measure every text as empty.
#include "views/graphics/CGGraphics.h"

using Zenth::CoordPoint;

void CGGraphics::DrawUTF8TextAt(const CoordPoint &, const char *) {}

void CGGraphics::GetUTF8TextMetrics(float &left, float &right, float &ascent, float &descent,
                                    float &width, const char *) const {
  left = right = ascent = descent = width = 0;
}
