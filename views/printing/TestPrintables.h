// Sample content for trying printing out: coloured, shaped rectangles with a label on each page
// (CTestPrintable), and pages built from view trees, by hand (CTestPrintableWithView1) and through
// XPrintablePageWithViews (CTestPrintableWithView2). Each has at most 50 pages.
#pragma once

#include "views/printing/IPrintable.h"
#include "views/printing/XPrintablePageWithViews.h"

#include <cstdint>

// What the samples share: the page count, reported to the print operation, and nothing to do
// around each page.
template <class Base> class TestPrintablePages : public Base {
public:
  static constexpr std::uint64_t kMaximumPages = 50;

  explicit TestPrintablePages(std::uint64_t pageCount)
      : m_pageCount(pageCount < kMaximumPages ? pageCount : kMaximumPages) {}

  unsigned long GetNumberOfPages(IPrintInfo *, IGraphics *, bool *ok) const override {
    if (ok != nullptr)
      *ok = true;
    return m_pageCount;
  }
  void BeginPage() override {}
  void EndPage() override {}

protected:
  bool HasPage(unsigned long page) const { return page != 0 && page <= m_pageCount; }

  std::uint64_t m_pageCount;
};

class CTestPrintable : public TestPrintablePages<IPrintable> {
public:
  explicit CTestPrintable(std::uint64_t pageCount);
  // Page p of n is a rounded rectangle filling the page, drawn by p mod 5 as a fill, a fill and
  // a border, a border, a linear or a radial gradient with a border, its colours, border width
  // and corner radius growing with p / n, and labelled "Page #p".
  bool PrintPageInRect(IViewPrintOperation *operation, IGraphics *graphics, unsigned long page,
                       const Zenth::CoordRect &rect,
                       const Zenth::Coord3x3Matrix &transform) override;
};

class CTestPrintableWithView1 : public TestPrintablePages<IPrintable> {
public:
  explicit CTestPrintableWithView1(std::uint64_t pageCount);
  // Renders a page tree holding one drawn control.
  bool PrintPageInRect(IViewPrintOperation *operation, IGraphics *graphics, unsigned long page,
                       const Zenth::CoordRect &rect,
                       const Zenth::Coord3x3Matrix &transform) override;
};

class CTestPrintableWithView2 : public TestPrintablePages<XPrintablePageWithViews> {
public:
  explicit CTestPrintableWithView2(std::uint64_t pageCount);
  // Adds one drawn control under the page view.
  bool AssembleViewsForPage(unsigned long page, IView *pageView) override;
  // Leaves the control to die with the tree.
  void CleanupViewsForPage(unsigned long, IView *) override {}
};
