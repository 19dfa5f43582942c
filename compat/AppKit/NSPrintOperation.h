// Stands in for AppKit's NSPrintInfo and NSPrintOperation: headless, a print operation records
// the view it was asked to print instead of printing.
#pragma once

#include <AppKit/NSPrintInfo.h>
#include <AppKit/NSView.h>

#include <vector>

class NSPrintOperation : public NSObject {
public:
  NSPrintOperation(NSView *view, NSPrintInfo *printInfo);

  static NSRef<NSPrintOperation *> printOperationWithView(NSView *view, NSPrintInfo *printInfo);
  NSView *view() const { return view_.get(); }
  NSPrintInfo *printInfo() const { return printInfo_; }
  // Records the operation; answers true, as a completed print run does.
  bool runOperation();

private:
  NSRef<NSView *> view_;
  NSPrintInfo *printInfo_;
};

// Test support: the views of the operations run, in order (each kept alive), and a reset.
std::vector<NSRef<NSView *>> TBXPrintedViews();
void TBXResetPrintedViews();
