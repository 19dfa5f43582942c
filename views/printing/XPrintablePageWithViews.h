// Content printed as views: each page is rendered from a small view tree built for it, which a
// subclass fills with the page's views and empties again.
#pragma once

#include "views/printing/IPrintable.h"

class IView;

class XPrintablePageWithViews : public IPrintable {
public:
  // Page 0, or a page whose assembly answers false, prints nothing and answers false; otherwise
  // renders the page's tree into the graphics, cleans it up and answers true.
  bool PrintPageInRect(IViewPrintOperation *operation, IGraphics *graphics, unsigned long page,
                       const Zenth::CoordRect &rect,
                       const Zenth::Coord3x3Matrix &transform) override;

  // Adds the views of page `page` (from 1) under `pageView`; false when there is nothing to
  // print.
  virtual bool AssembleViewsForPage(unsigned long page, IView *pageView) = 0;
  // Takes them away again after the page was rendered; views left there die with the tree.
  virtual void CleanupViewsForPage(unsigned long page, IView *pageView) = 0;
};
