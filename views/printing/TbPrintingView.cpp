// The printing view: pages drawn by the content straight into AppKit's printing context.
#include "views/printing/TbPrintingView.h"

#include "views/graphics/CGGraphics.h"
#include "views/graphics/NullGraphics.h"
#include "views/graphics/NullTextImplementation.h"
#include "views/printing/IPrintInfo.h"

#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSPrintOperation.h>
#include <Foundation/NSException.h>

#include <climits>

namespace {

// Prints an IPrintable page by page into AppKit's current printing context. beginPrintingOperation
// must come first: it sets the page size and notes whether the page count is unknown, and both
// knowsPageRange and rectForPage depend on that same count. For each page, beginPageInRect and
// endPage notify the content, and drawRect wraps the context in a CGGraphics and has drawPageIdx
// draw through it. The pictures_ cache is shared by the pages until endPrintingOperation purges
// it.
NSRect printRectFromPageIndex(NSInteger page, NSSize typicalPageSize) {
  NSCAssert(page != 0, "Invalid page number!");
  return NSMakeRect(0, 0, typicalPageSize.width, typicalPageSize.height);
}

// Where the settings put each page: scaled, and moved left or up by margins smaller than the
// printer's.
Zenth::Coord3x3Matrix pageTransform(IPrintInfo *info) {
  if (info == nullptr)
    return Zenth::Coord3x3Matrix::kIdentity;
  const double scale = info->GetScalingFactor();
  double tx = 0, ty = 0;
  if (!info->IsFetchPrinterMargins()) {
    // Only a negative difference moves the page: a left margin of 10 with a printer minimum of 18
    // gives tx = -8, while a margin of 36 gives a difference of 18 and tx = 0.
    const double dx = info->GetLeftMargin() - info->GetPrinterMinLeftMargin();
    const double dy = info->GetTopMargin() - info->GetPrinterMinTopMargin();
    tx = dx <= 0 ? dx : 0;
    ty = dy <= 0 ? dy : 0;
  }
  Zenth::Coord3x3Matrix transform;
  transform.m0 = scale;
  transform.m4 = scale;
  transform.m2 = tx;
  transform.m5 = ty;
  return transform;
}

} // namespace

// The 10 by 10 frame is a placeholder until beginPrintingOperation sizes the view to the printable
// area.
TbPrintingView::TbPrintingView(IViewPrintOperation *operation)
    : NSView(NSMakeRect(0, 0, 10, 10)), printingOperation_(operation) {
  NSCAssert(operation != nullptr, "Invalid print operation object!");
}

bool TbPrintingView::beginPrintingOperation() {
  NSCAssert(printingOperation_ != nullptr, "Invalid print operation object!");
  IPrintable *content = printingOperation_->GetPrintView();
  NSCAssert(content != nullptr, "Invalid print-content object");
  IPrintInfo *info = printingOperation_->GetPrintInfo();
  NSCAssert(info != nullptr, "Invalid print-info object");
  const Zenth::CoordSize area = info->GetPrintableAreaSize();
  bool ok = false;
  // One call answers two questions: a count of 0 marks the print as open-ended, and ok becomes the
  // result. Since ok starts false, content that leaves it unset stops the print.
  openEnded_ = content->GetNumberOfPages(info, nullptr, &ok) == 0;
  typicalPageSize_ = NSMakeSize(area.width.Value(), area.height.Value());
  setFrame(NSMakeRect(0, 0, typicalPageSize_.width, typicalPageSize_.height));
  return ok;
}

NSUInteger TbPrintingView::currentPageIndex() {
  NSCAssert(printingOperation_ != nullptr, "Invalid print operation object!");
  NSPrintOperation *operation = NSPrintOperation::currentOperation();
  // 0 means that no print operation is running, as real pages count from 1.
  return operation != nullptr ? static_cast<NSUInteger>(operation->currentPage()) : 0;
}

bool TbPrintingView::knowsPageRange(NSRange *range) {
  NSCAssert(printingOperation_ != nullptr, "Invalid print operation object!");
  IPrintable *content = printingOperation_->GetPrintView();
  if (content == nullptr)
    return false;
  IPrintInfo *info = printingOperation_->GetPrintInfo();
  NSCAssert(info != nullptr, "Invalid print-info object");
  const unsigned long pages = content->GetNumberOfPages(info, nullptr, nullptr);
  range->location = 1;
  // Five pages give the range 1 to 5. An unknown count gives a practically endless range, which
  // rectForPage then has to cut short.
  range->length = pages == 0 ? LONG_MAX : static_cast<CFIndex>(pages);
  return true;
}

NSRect TbPrintingView::rectForPage(NSInteger page) {
  const NSRect rect = printRectFromPageIndex(page, typicalPageSize_);
  // Content without a page count ends the print at the first page it does not draw.
  IPrintable *content =
      printingOperation_ != nullptr ? printingOperation_->GetPrintView() : nullptr;
  if (openEnded_ && content != nullptr) {
    // The page is drawn into a graphics that stands in for the real one, just to learn whether it
    // exists. Content without a page count therefore gets PrintPageInRect for a trial as well as
    // for the real drawing, and the trial must not use the page up.
    NullGraphics trial;
    NullTextImplementation text(&trial);
    trial.SetTextImplementation(&text);
    const Zenth::CoordRect pageRect(0, 0, rect.size.width, rect.size.height);
    if (!content->PrintPageInRect(printingOperation_, &trial, static_cast<unsigned long>(page),
                                  pageRect, pageTransform(printingOperation_->GetPrintInfo())))
      return NSRect{};
  }
  return rect;
}

void TbPrintingView::beginPageInRect(NSRect rect, NSPoint location) {
  NSCAssert(printingOperation_ != nullptr, "Invalid print operation object!");
  IPrintable *content = printingOperation_->GetPrintView();
  if (content == nullptr)
    return;
  // The content hears of the page before AppKit begins it; endPage likewise tells the content
  // first.
  content->BeginPage();
  NSView::beginPageInRect(rect, location);
}

void TbPrintingView::drawRect(NSRect dirtyRect) {
  NSCAssert(printingOperation_ != nullptr, "Invalid print operation object!");
  IPrintable *content = printingOperation_->GetPrintView();
  if (content == nullptr)
    return;
  const NSUInteger page = currentPageIndex();
  NSGraphicsContext *context = NSGraphicsContext::currentContext();
  NSCAssert(context != nullptr && !context->isDrawingToScreen(),
            "Print operation unexpectedly using context that draws to screen.");
  CGContextRef cgContext = context->CGContext();
  // The inner block destroys the CGGraphics before the state is restored, so its changes to the
  // context's graphics state do not outlast this page.
  CGContextSaveGState(cgContext);
  {
    // Recording the page as a PDF of its own and replaying it cost thirty times the drawing, and
    // pages are drawn whole, once each, here: the content draws into the document itself.
    CGGraphics graphics(cgContext, static_cast<long long>(dirtyRect.size.width),
                        static_cast<long long>(dirtyRect.size.height), false);
    // The cache belongs to the view, so pictures stored while drawing one page are still there for
    // the next.
    graphics.SetPDFDocumentCache(&pictures_);
    drawPageIdx(page, dirtyRect, content, &graphics);
  }
  CGContextRestoreGState(cgContext);
}

void TbPrintingView::endPage() {
  if (printingOperation_ != nullptr && printingOperation_->GetPrintView() != nullptr)
    printingOperation_->GetPrintView()->EndPage();
  NSView::endPage();
}

void TbPrintingView::endPrintingOperation() {
  pictures_.Purge();
}

void TbPrintingView::drawPageIdx(NSUInteger page, NSRect rect, IPrintable *content,
                                 IGraphics *graphics) {
  NSCAssert(printingOperation_ != nullptr, "Invalid print operation object!");
  NSCAssert(content != nullptr, "Invalid print content object!");
  NSCAssert(graphics != nullptr, "Invalid graphics context!");
  // Set before the content draws, so that drawing code can tell print from screen.
  graphics->SetDrawingPrintedPages(true);
  // Only the size of rect is used: the content gets a page rectangle starting at 0,0, with scaling
  // and margin shifts left to the transform.
  content->PrintPageInRect(printingOperation_, graphics, page,
                           Zenth::CoordRect(0, 0, rect.size.width, rect.size.height),
                           pageTransform(printingOperation_->GetPrintInfo()));
}
