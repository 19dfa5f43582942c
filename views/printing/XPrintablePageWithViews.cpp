// Printing a page through a view tree built for it.
#include "views/printing/XPrintablePageWithViews.h"

#include "views/core/IView.h"
#include "views/printing/XPrintablePageWithViewsHelper.h"

// Builds a fresh tree for the page, lets the subclass fill it, prints from the root so that the
// page view's transform applies, then has the subclass clean up. When assembly answers false,
// cleanup is not called, so a subclass must not count on it there.
bool XPrintablePageWithViews::PrintPageInRect(IViewPrintOperation *, IGraphics *graphics,
                                              unsigned long page, const Zenth::CoordRect &rect,
                                              const Zenth::Coord3x3Matrix &transform) {
  if (page == 0)
    return false;
  XPrintablePageWithViewsHelper tree(rect, transform, nullptr);
  if (!AssembleViewsForPage(page, tree.GetPageView()))
    return false;
  tree.GetRoot()->PrintView(graphics);
  CleanupViewsForPage(page, tree.GetPageView());
  return true;
}
