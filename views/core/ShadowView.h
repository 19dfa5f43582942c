// A view that draws the soft drop shadow of another view, its source: the source (or its whole
// subtree) is rendered offscreen, the image's alpha blurred into a mask that is drawn in the shadow
// colour. The view keeps its frame in step with the source's geometry, and keeps the mask until a
// change of geometry or of a shadow parameter drops it. It never takes events.
#pragma once

#include "views/core/BaseView.h"
#include "views/graphics/igColor.h"

#include <memory>

class AlphaSpriteImage;

class ShadowView : public BaseView {
public:
  // What BuildUpShadowRenderValues computes for drawing and placing the shadow.
  struct RenderValues {
    // The blur radius measured under the source-to-device transform.
    float deviceBlurRadius = 0;
    // (0, 0, w, h): the pixel size of the offscreen image.
    Zenth::CoordRect imageRect;
    // The offscreen image's area in the source's coordinates; the source is rendered through it.
    Zenth::CoordRect sourceRect;
    // The view's bounds, in the top-most view's coordinates, and its frame in its parent's.
    Zenth::CoordRect bounds;
    Zenth::CoordRect frame;
    Zenth::Coord3x3Matrix sourceToImage;
    // The image would be larger than 4,096 x 4,096 physical pixels: no shadow.
    bool tooLarge = false;
  };

  ShadowView();
  ~ShadowView() override;

  // Binds the source and follows its geometry; the (5, 5) offset of the default transformation
  // takes effect at the next rebuild.
  void Init(IView *source);

  // At least 1, in the source's units.
  void SetBlurRadius(int radius);
  int GetBlurRadius() const { return m_blurRadius; }
  // Applied when drawing: the mask is kept.
  void SetShadowColor(const igColor &color);
  const igColor &GetShadowColor() const { return m_shadowColor; }
  void SetGenerateShadowForFullSourceViewHierarchy(bool full);
  // The shadow as the source scaled by spread about its centre, then moved by offset.
  void SetAutoUpdateShadowSpreadAndOffset(bool on, const Zenth::CoordPoint &spread,
                                          const Zenth::CoordPoint &offset);
  void SetAutoUpdateShadowViewTransformation(bool on, const Zenth::Coord3x3Matrix &transformation);

  // Places the view after the source again, keeping the mask.
  void SynchronizePositioningToSourceView();
  void InvalidateShadowImage();
  void ClearShadowImageIImage();

  // Whether the source is alive, refreshing the pointer to it.
  bool GetSourceView();
  // The source is alive, this view is in a window, and both are in the same one.
  bool SourceViewIsReadyAndValid();
  // Spread and offset, else the transformation, else all zeros (no shadow).
  Zenth::Coord3x3Matrix GetTransformFromSourceToShadow() const;
  float GetBlurRadiusUnderTransform(const Zenth::Coord3x3Matrix &transform) const;

  // The bounds of view (of its subtree when full) in relativeTo's terms: root's replace rect,
  // the others' are united into it, and views clipped by their parent add nothing.
  void GetBoundsForFullViewHierarchyRelativeToView_recursive(Zenth::CoordRect &rect,
                                                             IView *relativeTo, IView *root,
                                                             IView *view, bool full);
  Zenth::CoordRect GetBoundsForFullViewHierarchyRelativeToView_private(IView *relativeTo,
                                                                       bool full);
  Zenth::CoordRect GetEffectiveBoundsOfSourceInTermsOfView(IView *view);
  Zenth::CoordRect GetEffectiveBoundsOfSource_inSource();

  bool BuildUpShadowRenderValues();
  void SetFrameFromShadowRenderValues();
  void AssureShadowImageExistsIfPossible(IGraphics *graphics);

  const RenderValues &GetShadowRenderValues() const { return m_renderValues; }
  // The mask, while it is kept; null once a change dropped it.
  const AlphaSpriteImage *GetShadowImage() const { return m_shadowImage.get(); }

  void DrawView(IGraphics *graphics, const Zenth::CoordRect &rect) override;
  bool HitTest(const Zenth::CoordPoint &point) const override;
  bool HitTest(const Zenth::CoordRect &rect, bool entirely) const override;
  Zenth::CoordRect GetExplicitBounds() const override { return m_explicitBounds; }
  void SetExplicitBounds(const Zenth::CoordRect &bounds) override;
  bool HasExplicitBounds() const override { return true; }
  // The frame follows the source instead.
  void SetAutoresizingMask(unsigned) override {}
  void OnObservedViewGeometryChange(IView *observed) override;
  void AncestorStateHasChanged(IView *ancestor, AncestorChange change) override;
  std::string DebugStr(bool withFrame, bool brackets) const override;
  using IView::DebugStr;

private:
  struct ShadowImageDeleter {
    void operator()(AlphaSpriteImage *image) const;
  };

  // Drops the mask and places the view after the source again.
  void Rebuild();

  std::weak_ptr<IView> m_sourceReference;
  IView *m_source = nullptr;
  bool m_autoUpdateTransformation = true;
  // All zeros until Init.
  Zenth::Coord3x3Matrix m_transformation{0, 0, 0, 0, 0, 0};
  bool m_autoUpdateSpreadAndOffset = false;
  Zenth::CoordPoint m_spread;
  Zenth::CoordPoint m_offset;
  bool m_fullSourceHierarchy = false;
  Zenth::CoordRect m_explicitBounds;
  int m_blurRadius = 8;
  igColor m_shadowColor{0.3f, 0.3f, 0.3f, 1.0f};
  std::unique_ptr<AlphaSpriteImage, ShadowImageDeleter> m_shadowImage;
  RenderValues m_renderValues;
  // Set while the view places itself, whose own geometry changes must not rebuild it again.
  bool m_rebuilding = false;
};
