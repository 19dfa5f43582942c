// The state tracker's rect clip, deferred to the next primitive, and its masks of path clips, each
// state's mask made of its last region cut by the mask of the nearest older state with regions.
#include "views/graphics/IGraphicsStateTracker.h"

#include "views/graphics/AlphaSprite.h"
#include "views/graphics/IGraphics.h"
#include "views/graphics/PictorAssert.h"

#include <cstring>

using Zenth::Coord3x3Matrix;
using Zenth::CoordRect;

// Narrows one device-space clip rect as rect clips come in and collects path clips as regions on
// the current state. With deferring on, a changed rect is only marked out of date, and the next
// primitive hands it to the native context; with deferring off, it is recorded but never marked,
// so no native call is made here. A push moves the regions into the saved copy, so masks are found
// by walking the saved states from newest to oldest. Masks are built on request and kept with
// their state until it gains a region or is popped.
IGraphicsStateTracker::IGraphicsStateTracker(IGraphics *owner, bool deferNativeClipping)
    : owner_(owner), deferNativeClipping_(deferNativeClipping) {}

namespace {

bool Holds(const CoordRect &outer, const CoordRect &inner) {
  // Shared edges count as inside, so a rect holds an equal one and clipping to the same rect twice
  // changes nothing.
  return outer.x <= inner.x && outer.y <= inner.y && outer.Right() >= inner.Right() &&
         outer.Bottom() >= inner.Bottom();
}

} // namespace

bool IGraphicsStateTracker::IntersectClipRectUnderTransform(const CoordRect &rect,
                                                            const Coord3x3Matrix &transform) {
  // A rotated rect is tracked by its upright bounds, which can be larger than the rect itself.
  const CoordRect bounds = rect.BoundingRectUnderTransformation(transform);
  // While nothing is clipped the stored rect has no meaning, so the first clip replaces it instead
  // of being intersected with it.
  if (current_.unclipped) {
    current_.clipRect = bounds;
    current_.unclipped = false;
  } else if (Holds(bounds, current_.clipRect)) {
    // The clip stays as it is: a parent's bounds around a view inside them, the same rect again.
    return false;
  } else {
    // A clip of 0, 0, 100 x 100 met by bounds of 50, 50, 100 x 100 becomes 50, 50, 50 x 50.
    CoordRect intersection;
    current_.clipRect.CalcIntersection(bounds, intersection);
    current_.clipRect = intersection;
  }
  if (deferNativeClipping_)
    current_.nativeClippingUpToDate = false;
  return true;
}

void IGraphicsStateTracker::StartWithNativeClip(const CoordRect &rect) {
  if (current_.unclipped) {
    current_.clipRect = rect;
    current_.unclipped = false;
  } else if (!Holds(rect, current_.clipRect)) {
    // The up-to-date flag is left alone here, because the native context already has this limit; a
    // clip still pending stays pending.
    CoordRect intersection;
    current_.clipRect.CalcIntersection(rect, intersection);
    current_.clipRect = intersection;
  }
}

void IGraphicsStateTracker::PrimitiveAboutToRender() {
  EnsureNativeClippingUpToDate();
}

void IGraphicsStateTracker::EnsureNativeClippingUpToDate() {
  // However many rect clips arrived since the last primitive, one native call with their
  // accumulated intersection covers them.
  if (current_.nativeClippingUpToDate)
    return;
  if (!current_.unclipped)
    owner_->IntersectClipRect_Raw(current_.clipRect);
  current_.nativeClippingUpToDate = true;
}

bool IGraphicsStateTracker::GetGlobalMinimalClipRect(CoordRect &rect) const {
  // The rect is written even when the answer is false, so callers must test the answer before
  // using it.
  rect = current_.clipRect;
  return !current_.unclipped;
}

void IGraphicsStateTracker::NonStandardClipRegionUnderTransform(void *pathObject,
                                                                const Coord3x3Matrix &transform) {
  // The region owns the path object from the start, so that it is freed even if what follows
  // runs out of memory.
  auto region = std::make_unique<NonStandardClipRegion>(owner_, pathObject, transform);
  current_.hasNonStandardClipRegions = true;
  if (!current_.regions)
    current_.regions = std::make_unique<NonStandardClipRegions>();
  // A mask built earlier does not account for the new region; dropping it makes the next request
  // build a fresh one.
  current_.regions->ReplaceMask(nullptr, 0, 0);
  current_.regions->regions.push_back(std::move(region));
}

void IGraphicsStateTracker::PushState() {
  GraphicsState copy;
  copy.unclipped = current_.unclipped;
  copy.clipRect = current_.clipRect;
  copy.hasNonStandardClipRegions = current_.hasNonStandardClipRegions;
  // The move leaves the current state without regions, so a later path clip starts a new set and
  // popping frees only that set. The copied hasNonStandardClipRegions flag still reports the
  // inherited clips.
  copy.regions = std::move(current_.regions);
  copy.nativeClippingUpToDate = current_.nativeClippingUpToDate;
  saved_.push_back(std::move(copy));
}

void IGraphicsStateTracker::PopState() {
  // Taking the back of an empty vector is undefined, so each pop needs its own earlier push.
  PICTOR_ASSERT(!saved_.empty(), "IGraphicsStateTracker");
  FreeGraphicStateNonStandardClipRegions(&current_);
  // The saved state returns with its regions, any mask already built for them, and its own pending
  // flag.
  current_ = std::move(saved_.back());
  saved_.pop_back();
}

bool IGraphicsStateTracker::GotoFirstStateWithNonStandardClipRegions(std::size_t &index) const {
  // The walk steps down before it looks, so starting one past the newest state includes that
  // state. With regions in saved states 0 and 2 of three, the first answer is 2, the next is 0,
  // and then false.
  index = saved_.size();
  return GotoNextStateWithNonStandardClipRegions(index);
}

bool IGraphicsStateTracker::GotoNextStateWithNonStandardClipRegions(std::size_t &index) const {
  while (index > 0) {
    --index;
    if (saved_[index].regions)
      return true;
  }
  return false;
}

void IGraphicsStateTracker::UpdateStateAlphaSpriteAsRoot(GraphicsState *state) {
  ALPHASPRITE_ *mask = nullptr;
  long long x = 0, y = 0;
  // The state must have at least one region. The mask starts as null, so if none is produced the
  // state simply stays without one.
  owner_->CreateClippingSpriteFor(mask, x, y, state->regions->regions.back().get());
  state->regions->ReplaceMask(mask, x, y);
}

void IGraphicsStateTracker::UpdateStateAlphaSprite(std::size_t index) {
  // The search overwrites its index and looks only at older states, so it works on a copy and
  // never finds the state itself.
  std::size_t parent = index;
  if (GotoNextStateWithNonStandardClipRegions(parent))
    UpdateStateAlphaSpriteWithParent(&saved_[index], parent);
  else
    UpdateStateAlphaSpriteAsRoot(&saved_[index]);
}

void IGraphicsStateTracker::UpdateStateAlphaSpriteWithParent(GraphicsState *state,
                                                             std::size_t parentIndex) {
  // This may recurse through several older states, but the index falls each time, so it ends at a
  // root. The parent's mask already includes its own ancestors' cuts, which is why one parent is
  // enough.
  if (saved_[parentIndex].regions->mask == nullptr)
    UpdateStateAlphaSprite(parentIndex);
  UpdateStateAlphaSpriteAsRoot(state);
  BlendInNonStandardClipRegionSpriteToState(state, saved_[parentIndex].regions.get());
}

void IGraphicsStateTracker::BlendInNonStandardClipRegionSpriteToState(
    GraphicsState *state, NonStandardClipRegions *parentRegions) {
  NonStandardClipRegions &own = *state->regions;
  // Without both masks there is nothing to cut; a missing mask stays missing.
  if (own.mask == nullptr || parentRegions->mask == nullptr)
    return;
  // The result keeps this state's own size and place, since a cut cannot reach beyond it. The
  // parent is shifted into those coordinates: a parent at x 30 and an own mask at x 10 give an
  // offset of 20.
  const long long width = own.mask->width, height = own.mask->height;
  void *bits = nullptr;
  unsigned long long rowBytes = 0;
  ALPHASPRITE_CreateBGRABitmapForCreation(&bits, &rowBytes, width, height);
  if (bits == nullptr)
    return;
  std::memset(bits, 0, rowBytes * static_cast<unsigned long long>(height));
  // White through the parent's mask, only where this state's mask covers: each channel then
  // holds the coverage of both.
  ALPHASPRITE_BlendBGRAClippedBySprite(parentRegions->mask, parentRegions->x - own.x,
                                       parentRegions->y - own.y, 255, 255, 255, bits, width, height,
                                       rowBytes, 0, 0, own.mask, 1.0f, false);
  auto *pixels = static_cast<unsigned char *>(bits);
  // The colour was white, so the first channel carries the same coverage as the others and can be
  // copied into alpha.
  for (long long pixel = 0; pixel < width * height; ++pixel)
    pixels[4 * pixel + 3] = pixels[4 * pixel];
  // Encoded as the back end encodes its masks (inverse alphas), which every use of a mask reads.
  ALPHASPRITE_ *combined = ALPHASPRITE_CreateFromBGRABitmap(bits, width, height, rowBytes, false);
  ALPHASPRITE_DestroyBGRABitmapForCreation(bits);
  // The old mask is an input to the blend above, so it is replaced only now.
  own.ReplaceMask(combined, own.x, own.y);
}

void IGraphicsStateTracker::FreeGraphicStateNonStandardClipRegions(GraphicsState *state) {
  state->regions.reset();
}

ALPHASPRITE_ *IGraphicsStateTracker::GetNonStandardClipRegion_ALPHASPRITE(CoordRect &rect) {
  NonStandardClipRegions *answer = nullptr;
  std::size_t index = 0;
  if (current_.regions) {
    // A kept mask stays valid because new regions go only to the current state, never to a saved
    // one.
    if (current_.regions->mask == nullptr) {
      if (GotoFirstStateWithNonStandardClipRegions(index))
        UpdateStateAlphaSpriteWithParent(&current_, index);
      else
        UpdateStateAlphaSpriteAsRoot(&current_);
    }
    answer = current_.regions.get();
  } else {
    // When the current state adds no path clip, the mask of the nearest saved state with regions
    // stands for the whole clip.
    if (!GotoFirstStateWithNonStandardClipRegions(index))
      return nullptr;
    if (saved_[index].regions->mask == nullptr)
      UpdateStateAlphaSprite(index);
    answer = saved_[index].regions.get();
  }
  if (answer->mask == nullptr)
    return nullptr;
  // Reached only with a mask in hand; on the null returns the caller's rect is left untouched.
  rect = CoordRect(static_cast<double>(answer->x), static_cast<double>(answer->y),
                   static_cast<double>(answer->mask->width),
                   static_cast<double>(answer->mask->height));
  return answer->mask;
}
