// A clip that is no rectangle: the back end's own path object with the transform it was given
// under, owned by the state tracker, and the regions one saved state added with their mask.
#pragma once

#include "host/support/Coord3x3Matrix.h"

#include <memory>
#include <vector>

struct ALPHASPRITE_;
class IGraphics;

class NonStandardClipRegion {
public:
  // Takes over the path object; the owning graphics frees it (FreePathObject) with the region.
  NonStandardClipRegion(IGraphics *owner, void *pathObject, const Zenth::Coord3x3Matrix &transform)
      : owner_(owner), pathObject_(pathObject), transform_(transform) {}
  ~NonStandardClipRegion();
  NonStandardClipRegion(const NonStandardClipRegion &) = delete;
  NonStandardClipRegion &operator=(const NonStandardClipRegion &) = delete;

  IGraphics *GetOwner() const { return owner_; }
  void *GetPathObject() const { return pathObject_; }
  const Zenth::Coord3x3Matrix &GetTransform() const { return transform_; }

private:
  IGraphics *owner_;
  void *pathObject_;
  Zenth::Coord3x3Matrix transform_;
};

// The regions one saved state added, in order, and the mask of every non-rectangular clip in force
// at that state once it is built; its place is in device pixels.
struct NonStandardClipRegions {
  NonStandardClipRegions() = default;
  ~NonStandardClipRegions();
  NonStandardClipRegions(const NonStandardClipRegions &) = delete;
  NonStandardClipRegions &operator=(const NonStandardClipRegions &) = delete;

  // Destroys the mask, if any, and takes the new one (which may be null).
  void ReplaceMask(ALPHASPRITE_ *newMask, long long newX, long long newY);

  std::vector<std::unique_ptr<NonStandardClipRegion>> regions;
  long long x = 0;
  long long y = 0;
  ALPHASPRITE_ *mask = nullptr;
};
