// The throw-away view tree one printed page is rendered from: a root the size of the page and one
// page view under it that carries the page transform.
#pragma once

#include "host/support/Coord3x3Matrix.h"
#include "host/support/CoordRect.h"

#include <memory>

class IView;

class XPrintablePageWithViewsHelper {
public:
  // Builds the page view under `root`, or under a new backed view when root is null; the root
  // takes `rect` as its frame and bounds. A page view added under a caller's root stays there.
  XPrintablePageWithViewsHelper(const Zenth::CoordRect &rect,
                                const Zenth::Coord3x3Matrix &transform, IView *root);
  XPrintablePageWithViewsHelper(const XPrintablePageWithViewsHelper &) = delete;
  XPrintablePageWithViewsHelper &operator=(const XPrintablePageWithViewsHelper &) = delete;

  IView *GetRoot() const { return m_root.get(); }
  // Where the page's views go.
  IView *GetPageView() const { return m_pageView; }

private:
  std::shared_ptr<IView> m_root;
  // The root's child; the root keeps it alive.
  IView *m_pageView;
};
