// The clip view: its shape drawn into a clip graphics, turned into a command tree, replayed onto
// the real graphics as clip intersections, and the source rendered inside them.
#include "views/core/ClipView.h"

#include "views/graphics/ClipGraphics.h"
#include "views/graphics/CommandTreeNode.h"

using Zenth::Coord3x3Matrix;
using Zenth::CoordRect;

ClipView::ClipView() {
  // Drawn whether or not it has content of its own; its children are the source, which it
  // renders itself.
  SetFlags(kFlagRendersChildrenItself, true);
}

ClipView::~ClipView() = default;

void ClipView::SetSourceView(IView *source) {
  RemoveAllChildren();
  m_sourceView.reset();
  m_sourceViewRaw = source;
  // Without a source the view renders nothing.
  if (source == nullptr)
    return;
  m_sourceView = source->GetWeakSelf();
  AddChild(GetSharedPtr(source));
}

bool ClipView::GetSourceView_private() {
  std::shared_ptr<IView> source = m_sourceView.lock();
  m_sourceViewRaw = source.get();
  return source != nullptr;
}

void ClipView::RenderToAncestor(IView *ancestor, IGraphics *graphics, const CoordRect &rect,
                                RenderContext &context) {
  if (!GetSourceView_private())
    return;
  const Coord3x3Matrix toAncestor = GetTransformToView(ancestor);
  const Coord3x3Matrix toDevice = context.transform ? *context.transform * toAncestor : toAncestor;
  // The update rectangle lies in the ancestor's units, before the pass's own transform.
  const CoordRect inView = rect.BoundingRectUnderTransformation(toAncestor.Inverse());

  ClipGraphics shape;
  DrawView(&shape, inView);
  m_commandTree = CommandTreeNode::BuildCommandTreeFromCommandBuffer(shape.GetCommandBuffer());

  graphics->PushState();
  graphics->ConcatenateAffineTransform(toDevice);
  CommandTreeNode::ApplyClippingToIGraphics(m_commandTree.get(), graphics);
  if (m_renderFullSourceViewHierarchy) {
    graphics->ConcatenateAffineTransform(toDevice.Inverse());
    // The source's step of the pass, as a child's: the pass has already clipped the graphics to
    // the update rectangle in its own units, which the source's own clip to it would take without
    // the pass's transform. Every node of the tree is a base view.
    static_cast<BaseView *>(m_sourceViewRaw)
        ->UpdateRectListToAncestor_secondary(ancestor, graphics, rect, context);
  } else if (m_sourceViewRaw->DoesDrawContent() && m_sourceViewRaw->IsVisible()) {
    // The graphics already carries the pass's transform: the source must not add it again.
    RenderContext untransformed = context;
    untransformed.transform = nullptr;
    m_sourceViewRaw->RenderToAncestor(m_sourceViewRaw, graphics, inView, untransformed);
  }
  graphics->PopState();
  m_commandTree.reset();
}

void ClipView::GetBoundsForFullViewHierarchy(IView *reference, CoordRect &bounds, IView *view) {
  if (view != reference && view->IsClippedByParent())
    return;
  bounds.Union(reference->IsTopLevelView()
                   ? view->GetBoundsInTermsOfTopMostView()
                   : view->GetBoundingRectOfRectInTermsOfAncestor(reference, view->GetBounds()));
  for (const std::shared_ptr<IView> &child : view->GetChildren())
    GetBoundsForFullViewHierarchy(reference, bounds, child.get());
}

Coord3x3Matrix ClipView::GetViewToImageTransform() const {
  Coord3x3Matrix transform;
  transform.m0 = m_viewToImage[0][0];
  transform.m1 = m_viewToImage[0][1];
  transform.m2 = m_viewToImage[0][2] - m_viewToImageOffset[0];
  transform.m3 = m_viewToImage[1][0];
  transform.m4 = m_viewToImage[1][1];
  transform.m5 = m_viewToImage[1][2] - m_viewToImageOffset[1];
  return transform;
}
