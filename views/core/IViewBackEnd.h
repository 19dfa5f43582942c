// The rendering half of the view interface: the record a rendering pass carries down the tree.
#pragma once

#include "host/support/Coord3x3Matrix.h"

#include <cstdint>

class IView;
class ITopLevelViewBackEnd;

// The state of one rendering pass. The pass saves and restores these fields around each subtree,
// so a view sees what its ancestors set. A graphics points at the record of the pass drawing into
// it (IGraphics::GetRenderContext), which is why the record has a name outside IViewBackEnd.
struct ViewRenderContext {
  explicit ViewRenderContext(const Zenth::Coord3x3Matrix *transform = nullptr)
      : transform(transform) {}

  // The transform accumulated down the pass; null stands for the identity.
  const Zenth::Coord3x3Matrix *transform;
  // User flags of views left out of the pass; each view adds its descendant-exclusion flags.
  std::uint32_t excludedUserFlags = 0;
  // Inverts the exclusion: only views whose user flags are excluded are drawn.
  bool invertExclusion = false;
  // Draws every visible view whatever the update rectangle.
  bool forceDrawing = false;
  // The children rendering policy of the last view the pass visited.
  std::int32_t childrenRenderingPolicy = 0;
  // The first view with a host view of its own that the pass met: the image-cache owner.
  IView *imageCacheOwner = nullptr;
  // Renders views with host views of their own too, for a full snapshot.
  bool includeHostViews = false;
  // The top-most back end that brackets the drawing, for renderings outside a window update.
  ITopLevelViewBackEnd *backEnd = nullptr;
};

class IViewBackEnd {
public:
  using RenderContext = ViewRenderContext;
};
