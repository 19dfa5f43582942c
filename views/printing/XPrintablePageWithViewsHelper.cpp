// Building the view tree of a printed page.
#include "views/printing/XPrintablePageWithViewsHelper.h"

#include "views/core/BaseBackedView.h"

XPrintablePageWithViewsHelper::XPrintablePageWithViewsHelper(const Zenth::CoordRect &rect,
                                                             const Zenth::Coord3x3Matrix &transform,
                                                             IView *root) {
  if (root == nullptr) {
    m_root = IView::Create<BaseBackedView>();
  } else {
    m_root = IView::GetSharedPtr(root);
    // A root that no shared pointer owns (one on the caller's stack) is used without owning it.
    if (!m_root)
      m_root = std::shared_ptr<IView>(std::shared_ptr<IView>(), root);
  }
  m_root->SetFrame(rect, rect, Zenth::Coord::kZero);

  std::shared_ptr<BaseBackedView> pageView = IView::Create<BaseBackedView>();
  pageView->SetFrame(rect, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
  m_root->AddChild(pageView);
  pageView->SetAffineTransform(transform);
  m_pageView = pageView.get();
}
