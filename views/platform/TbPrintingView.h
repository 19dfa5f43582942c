// The AppKit view a print operation prints: each page is drawn by the content once, into a
// one-page PDF recorded in memory, and that page is replayed for every drawRect of the page.
#pragma once

#include "views/platform/IPrintable.h"

#include <AppKit/NSView.h>
#include <CoreGraphics/CGPDFDocument.h>

class IGraphics;

class TbPrintingView : public NSView {
public:
  // Raises "Invalid print operation object!" for a null operation.
  explicit TbPrintingView(IViewPrintOperation *operation);
  ~TbPrintingView() override;

  // Sizes the view to the settings' printable area; false when the content says not to print.
  bool beginPrintingOperation();
  void endPrintingOperation() {}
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
  CGPDFDocumentRef cachedPDFDocument_ = nullptr;
  // The content reported no page count: each page is tried before it is printed.
  bool openEnded_ = false;
};
