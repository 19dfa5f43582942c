// A path tied to the reference rectangle it was drawn for, so that it can be moved, scaled about
// the rectangle's centre or mapped onto another rectangle while the reference follows.
#pragma once

#include "views/graphics/igPath.h"

struct igMappedPath {
  igPath path;
  Zenth::CoordRect referenceRect;

  void TranslatePath(const Zenth::CoordPoint &offset);
  // Scales the path about the reference rect's centre; the reference keeps its centre.
  void ScalePathAboutCentre(const Zenth::Coord &factor);
  // Maps the path from the reference rect onto the rect, which becomes the reference.
  void MapToNewReferenceRect(const Zenth::CoordRect &rect);
};
