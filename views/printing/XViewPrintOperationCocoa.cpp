// A print operation over AppKit's.
#include "views/printing/XViewPrintOperationCocoa.h"

#include "views/printing/TbPrintingView.h"

// Joins a printing view to an AppKit print operation and forwards the panel settings and page
// number to the latter. The view is made first because the operation needs it, and it keeps a bare
// pointer back to this object. Both sides share one print info, so settings changed before the run
// reach AppKit.
XViewPrintOperationCocoa::XViewPrintOperationCocoa(IPrintable *content, NSPrintInfo *printInfo)
    : XViewPrintOperationCommon(content), printInfo_(printInfo) {
  printingView_ = NSObject::make<TbPrintingView>(this);
  printOperation_ =
      NSPrintOperation::printOperationWithView(printingView_.get(), printInfo_.GetNSPrintInfo());
}

XViewPrintOperationCocoa::~XViewPrintOperationCocoa() = default;

bool XViewPrintOperationCocoa::DoesShowPrintDialog() const {
  return printOperation_->showsPrintPanel();
}

void XViewPrintOperationCocoa::SetDoesShowPrintDialog(bool shows) {
  printOperation_->setShowsPrintPanel(shows);
}

bool XViewPrintOperationCocoa::DoesShowProgressDialog() const {
  return printOperation_->showsProgressPanel();
}

void XViewPrintOperationCocoa::SetDoesShowProgressDialog(bool shows) {
  printOperation_->setShowsProgressPanel(shows);
}

bool XViewPrintOperationCocoa::RunOperation() {
  const bool began = printingView_->beginPrintingOperation();
  // AppKit's run is skipped when the view declines to begin, and the answer is then false.
  const bool printed = began && printOperation_->runOperation();
  // Reached after a refused start or a failed run too, so the kept pictures are let go in each
  // case.
  printingView_->endPrintingOperation();
  return printed;
}

unsigned long XViewPrintOperationCocoa::GetCurrentPageNumber() {
  return static_cast<unsigned long>(printOperation_->currentPage());
}
