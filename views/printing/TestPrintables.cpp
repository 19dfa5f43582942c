// The sample printables' pages.
#include "views/printing/TestPrintables.h"

#include "views/core/CVBasic.h"
#include "views/graphics/IGraphics.h"
#include "views/printing/XPrintablePageWithViewsHelper.h"

#include <string>

using Zenth::CoordPoint;
using Zenth::CoordRect;
using Zenth::CoordSize;

// Each sample refuses a page it does not have. One paints shapes straight into the graphics, with
// colours and sizes worked out from the page number; the other two put a control under a page view
// and have the tree print itself. The page count, capped in the base constructor, bounds all of
// them.
CTestPrintable::CTestPrintable(std::uint64_t pageCount) : TestPrintablePages(pageCount) {}

CTestPrintableWithView1::CTestPrintableWithView1(std::uint64_t pageCount)
    : TestPrintablePages(pageCount) {}

CTestPrintableWithView2::CTestPrintableWithView2(std::uint64_t pageCount)
    : TestPrintablePages(pageCount) {}

bool CTestPrintable::PrintPageInRect(IViewPrintOperation *, IGraphics *graphics, unsigned long page,
                                     const CoordRect &rect,
                                     const Zenth::Coord3x3Matrix &transform) {
  // Turning away page 0 and pages past the count also keeps the division below from meeting a
  // count of zero.
  if (!HasPage(page))
    return false;
  // The shapes fill the upright box around the transformed page, so a rotated page yields its
  // enclosing rectangle, not a tilted one.
  const CoordRect bounds = rect.BoundingRectUnderTransformation(transform);
  // Above 0, and 1 on the last page. Page 3 of 4 gives 0.75: fill (0.625, 0.375, 0), stroke
  // (0.375, 0.875, 0.625), border width 9.5, radius 85, and case 3 below, the linear gradient.
  const float share = static_cast<float>(page) / static_cast<float>(m_pageCount);
  const float half = share / 2;
  const igColor fill(1 - half, half, 0, 1);
  graphics->SetFillColor(fill);
  graphics->SetStrokeColor(igColor(half, 0.5f + half, 1 - half, 1));
  graphics->SetStrokeWidth(10 * share + 2);
  const float radius = 100 * share + 10;
  const CoordSize corners(radius, radius);

  igGradient gradient;
  gradient.AddColorStop(fill, 0);
  gradient.AddColorStop(igColor::kWhite, 1);
  const CoordPoint farCorner(rect.Right(), rect.Bottom());
  switch (page % 5) {
  case 0:
    graphics->FillInsideRoundedRect(bounds, corners);
    break;
  case 1:
    graphics->FillAndStrokeInsideRoundedRect(bounds, corners);
    break;
  case 2:
    graphics->StrokeInsideRoundedRect(bounds, corners);
    break;
  case 3:
    graphics->SetGradient(kLinearGradient, gradient, CoordPoint(rect.x, rect.y), farCorner);
    graphics->FillLinearGradientAndStrokeInsideRoundedRect(bounds, corners);
    break;
  case 4:
    graphics->SetGradient(kRadialGradient, gradient,
                          CoordPoint(rect.x + rect.width / 2, rect.y + rect.height / 2), farCorner);
    graphics->FillRadialGradientAndStrokeInsideRoundedRect(bounds, corners);
    break;
  }
  const std::string label = "Page #" + std::to_string(page);
  graphics->DrawUTF8TextAt(CoordPoint(bounds.x + 50, bounds.y + 50), label.c_str());
  return true;
}

bool CTestPrintableWithView1::PrintPageInRect(IViewPrintOperation *, IGraphics *graphics,
                                              unsigned long page, const CoordRect &rect,
                                              const Zenth::Coord3x3Matrix &transform) {
  if (!HasPage(page))
    return false;
  // With a null root the helper makes and holds its own, so printing has to happen before this
  // local goes out of scope.
  XPrintablePageWithViewsHelper tree(rect, transform, nullptr);
  tree.GetPageView()->AddChild(IView::Create<CVBasic>());
  tree.GetRoot()->PrintView(graphics);
  return true;
}

// Page 0 needs no test here when the call comes from PrintPageInRect, which refuses it first.
bool CTestPrintableWithView2::AssembleViewsForPage(unsigned long page, IView *pageView) {
  if (pageView == nullptr || page > m_pageCount)
    return false;
  pageView->AddChild(IView::Create<CVBasic>());
  return true;
}
