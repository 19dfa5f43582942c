// Regions free their path objects through the graphics that made them; region lists free their
// mask.
#include "views/graphics/NonStandardClipRegion.h"

#include "views/graphics/AlphaSprite.h"
#include "views/graphics/IGraphics.h"

NonStandardClipRegion::~NonStandardClipRegion() {
  owner_->FreePathObject(pathObject_);
}

NonStandardClipRegions::~NonStandardClipRegions() {
  ALPHASPRITE_Destroy(mask);
}

void NonStandardClipRegions::ReplaceMask(ALPHASPRITE_ *newMask, long long newX, long long newY) {
  ALPHASPRITE_Destroy(mask);
  mask = newMask;
  x = newX;
  y = newY;
}
