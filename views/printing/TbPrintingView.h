// The AppKit view a print operation prints: the print operation here draws each page whole in one
// drawRect, so the content draws each page once, straight into the printed document; a page
// drawn again is drawn anew.
#pragma once

#include "views/printing/IPrintable.h"
#include "views/printing/XMacCGPDFDocumentCache.h"

#include <AppKit/NSView.h>

class IGraphics;

class TbPrintingView : public NSView {
public:
  // Raises "Invalid print operation object!" for a null operation.
  explicit TbPrintingView(IViewPrintOperation *operation);

  // Sizes the view to the settings' printable area; false when the content says not to print.
  bool beginPrintingOperation();
  // Lets go of the PDF pictures the printed pages drew, once the document is complete.
  void endPrintingOperation();
  // AppKit's page number, from 1.
  NSUInteger currentPageIndex();
  void drawPageIdx(NSUInteger page, NSRect rect, IPrintable *content, IGraphics *graphics);

  bool knowsPageRange(NSRange *range) override;
  NSRect rectForPage(NSInteger page) override;
  void beginPageInRect(NSRect rect, NSPoint location) override;
  void drawRect(NSRect dirtyRect) override;
  void endPage() override;

private:
  IViewPrintOperation *printingOperation_;
  NSSize typicalPageSize_{10, 10};
  // The PDF pictures drawn on the pages: the document refers to them until it is complete.
  XMacCGPDFDocumentCache pictures_;
  // The content reported no page count: each page is tried before it is printed.
  bool openEnded_ = false;
};
