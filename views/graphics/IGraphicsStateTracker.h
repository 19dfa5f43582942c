// The clip of a back end, tracked beside its native context: the rectangular clip as the device
// bounding rect of every rect clipped so far, applied to the native context only when something
// is about to be drawn; and the non-rectangular clips (paths) per saved state, from which the
// mask of the whole non-rectangular clip is built on demand.
//
// The tracker follows the back end's PushState and PopState. It reaches its graphics only through
// IntersectClipRect_Raw, CreateClippingSpriteFor and FreePathObject.
#pragma once

#include "host/support/Coord3x3Matrix.h"
#include "host/support/CoordRect.h"
#include "views/graphics/NonStandardClipRegion.h"

#include <memory>
#include <vector>

struct ALPHASPRITE_;
class IGraphics;

class IGraphicsStateTracker {
public:
  struct GraphicsState {
    bool unclipped = true;
    // In device space, after the back end's effective transform.
    Zenth::CoordRect clipRect;
    // Set once this state, or one it was copied from, received a non-rectangular clip.
    bool hasNonStandardClipRegions = false;
    // The regions this state added; null when it added none.
    std::unique_ptr<NonStandardClipRegions> regions;
    bool nativeClippingUpToDate = true;
  };

  // With deferring on, a rect clip reaches the native context at the next primitive.
  IGraphicsStateTracker(IGraphics *owner, bool deferNativeClipping);
  IGraphicsStateTracker(const IGraphicsStateTracker &) = delete;
  IGraphicsStateTracker &operator=(const IGraphicsStateTracker &) = delete;

  // Intersects the clip with the bounding rect of the rect under the transform; true when the clip
  // changed (a rect that holds the whole clip changes nothing).
  bool IntersectClipRectUnderTransform(const Zenth::CoordRect &rect,
                                       const Zenth::Coord3x3Matrix &transform);
  // The native context is already clipped within the rect (device space), as a view's context is
  // to its dirty rect: the tracked clip becomes the rect, or its intersection with the rect,
  // without anything to apply, so that later clips holding it change nothing.
  void StartWithNativeClip(const Zenth::CoordRect &rect);
  // Applies a clip that is out of date to the native context; the back end calls it at the start
  // of every primitive. EnsureNativeClippingUpToDate is the same.
  void PrimitiveAboutToRender();
  void EnsureNativeClippingUpToDate();
  // The clip rect, and whether there is one.
  bool GetGlobalMinimalClipRect(Zenth::CoordRect &rect) const;

  // Adds a non-rectangular clip: the back end's path object (the tracker owns it from here on)
  // and the transform it was given under.
  void NonStandardClipRegionUnderTransform(void *pathObject,
                                           const Zenth::Coord3x3Matrix &transform);
  bool HasNonStandardClipRegions() const { return current_.hasNonStandardClipRegions; }

  void PushState();
  // Frees the regions added since the matching PushState; there must be one.
  void PopState();

  // The mask of every non-rectangular clip in force, kept by the tracker, and in the rect its
  // place (x, y, width, height in device pixels); null when there is none.
  ALPHASPRITE_ *GetNonStandardClipRegion_ALPHASPRITE(Zenth::CoordRect &rect);

private:
  // Saved states are walked from the most recent towards the oldest, stopping at those that own
  // regions; the index counts from the oldest.
  bool GotoFirstStateWithNonStandardClipRegions(std::size_t &index) const;
  bool GotoNextStateWithNonStandardClipRegions(std::size_t &index) const;
  // The mask of a state's last region alone.
  void UpdateStateAlphaSpriteAsRoot(GraphicsState *state);
  // Builds the mask of the saved state at the index, with its own nearest older parent or as root.
  void UpdateStateAlphaSprite(std::size_t index);
  // The state's last region's mask cut by the mask of the saved state at the parent index (built
  // first when missing).
  void UpdateStateAlphaSpriteWithParent(GraphicsState *state, std::size_t parentIndex);
  void BlendInNonStandardClipRegionSpriteToState(GraphicsState *state,
                                                 NonStandardClipRegions *parentRegions);
  static void FreeGraphicStateNonStandardClipRegions(GraphicsState *state);

  IGraphics *owner_;
  GraphicsState current_;
  std::vector<GraphicsState> saved_;
  bool deferNativeClipping_;
};
