// A view that shows another view, its source, through a shape: a subclass draws the shape in
// DrawView with ordinary drawing calls, and the clip view renders the source clipped to the area
// those calls fill. The source is the clip view's only child and is held weakly.
#pragma once

#include "views/core/BaseView.h"

#include <memory>

class CommandTreeNode;

class ClipView : public BaseView {
public:
  ClipView();
  ~ClipView() override;

  void Init(IView *source) { SetSourceView(source); }
  // Makes the view the only child and the source; null leaves the clip view without one.
  void SetSourceView(IView *source);
  // Whether the source's children are rendered too (through the rendering pass, from the
  // ancestor), rather than the source's own drawing alone.
  void SetRenderFullSourceViewHierarchy(bool full) { m_renderFullSourceViewHierarchy = full; }

  // Renders the source clipped to the shape; nothing once the source is gone.
  void RenderToAncestor(IView *ancestor, IGraphics *graphics, const Zenth::CoordRect &rect,
                        RenderContext &context) override;
  // Subclasses draw the clip shape here.
  void DrawView(IGraphics *, const Zenth::CoordRect &) override {}

  // Grows the bounds, in the reference view's terms (the top-most view's when the reference is a
  // top-level view), by the view and its descendants, leaving out those clipped by their parent.
  void GetBoundsForFullViewHierarchy(IView *reference, Zenth::CoordRect &bounds, IView *view);
  Zenth::Coord3x3Matrix GetViewToImageTransform() const;

protected:
  // Whether the source is still alive, refreshing the pointer to it.
  bool GetSourceView_private();

  // The source as last found alive.
  IView *m_sourceViewRaw = nullptr;

private:
  std::weak_ptr<IView> m_sourceView;
  bool m_renderFullSourceViewHierarchy = false;
  // Only while RenderToAncestor runs.
  std::unique_ptr<CommandTreeNode> m_commandTree;
  // A view-to-image transform that nothing in the library sets: two rows of three, an offset,
  // and two values no one reads.
  double m_viewToImage[2][3] = {};
  double m_viewToImageOffset[2] = {};
  double m_viewToImageReserved[2] = {};
};
