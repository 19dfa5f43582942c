// Stands in for AppKit's NSPrintOperation, headless. A print info whose job is saved to a file
// (NSPrintInfo::TBXSavingPath) has the view print page by page through its printing methods into
// a PDF file written by cairo: the pages go to a file beside the destination that is renamed into
// place once the document is complete. Without such a destination the operation records the view
// and prints nothing. An operation that prints shows its print panel when asked to: a modal panel
// titled "Print" whose "Print" button (Return) goes on and "Cancel" button (Escape) stops it, which
// the user-action driver answers. The progress panel is a flag, recorded.
#pragma once

#include <AppKit/NSPrintInfo.h>
#include <AppKit/NSView.h>

#include <string>
#include <vector>

class NSPrintOperation : public NSObject, public NSActionTarget {
public:
  NSPrintOperation(NSView *view, NSPrintInfo *printInfo);

  static NSRef<NSPrintOperation *> printOperationWithView(NSView *view, NSPrintInfo *printInfo);
  // The operation running on this thread, if any.
  static NSPrintOperation *currentOperation();

  NSView *view() const { return view_.get(); }
  NSPrintInfo *printInfo() const { return printInfo_.get(); }
  bool showsPrintPanel() const { return showsPrintPanel_; }
  void setShowsPrintPanel(bool shows) { showsPrintPanel_ = shows; }
  bool showsProgressPanel() const { return showsProgressPanel_; }
  void setShowsProgressPanel(bool shows) { showsProgressPanel_ = shows; }
  // The page being printed, from 1; 0 outside a print.
  NSInteger currentPage() const { return currentPage_; }

  // Prints (or records) the view; false when the print panel was cancelled or left unanswered,
  // or the PDF file could not be written.
  bool runOperation();
  // A Linux extension: what failed, on which path, after runOperation wrote no complete PDF file
  // (empty after a success); it names the complete copy kept when the file had changed.
  const std::string &TBXFailureText() const { return failureText_; }

  bool respondsToAction(const SEL &action) const override;
  void performAction(const SEL &action, NSObject *sender) override;

private:
  // True when the user chose to print.
  bool runPrintPanel();
  bool printToFile(const std::string &path);
  // Writes the view's pages as PDF to the descriptor: 0 or the errno of the failure.
  int printDocument(int descriptor);

  NSRef<NSView *> view_;
  NSRef<NSPrintInfo *> printInfo_;
  bool showsPrintPanel_ = true;
  bool showsProgressPanel_ = true;
  NSInteger currentPage_ = 0;
  std::string failureText_;
};

// Test support: the views of the operations run, in order (each kept alive), and a reset.
std::vector<NSRef<NSView *>> TBXPrintedViews();
void TBXResetPrintedViews();
