// Print settings over an AppKit print info: paper, margins, orientation, scaling, copies and the
// page range are the print info's own (so a print operation over the same print info sees every
// change); the effective margins, facing pages and the printer's minimum margins are kept here.
#pragma once

#include "views/printing/IPrintInfo.h"

#include <AppKit/NSPrintInfo.h>
#include <CoreFoundation/CFString.h>

class XPrintInfoCocoa : public IPrintInfo {
public:
  // Over printInfo (retained), or the shared print info when it is null.
  explicit XPrintInfoCocoa(NSPrintInfo *printInfo);
  XPrintInfoCocoa(const XPrintInfoCocoa &) = delete;
  XPrintInfoCocoa &operator=(const XPrintInfoCocoa &) = delete;

  NSPrintInfo *GetNSPrintInfo() const { return printInfo_.get(); }

  Zenth::CoordSize GetPaperSize() const override;
  void SetPaperSize(const Zenth::CoordSize &size) override;
  // The paper less the scaled margins.
  Zenth::CoordSize GetPrintableAreaSize() const override;
  double GetBottomMargin() const override;
  void SetBottomMargin(double margin) override;
  double GetLeftMargin() const override;
  void SetLeftMargin(double margin) override;
  double GetEffectiveLeftMargin() const override { return effectiveLeftMargin_; }
  void SetEffectiveLeftMargin(double margin) override { effectiveLeftMargin_ = margin; }
  double GetRightMargin() const override;
  void SetRightMargin(double margin) override;
  double GetEffectiveRightMargin() const override { return effectiveRightMargin_; }
  void SetEffectiveRightMargin(double margin) override { effectiveRightMargin_ = margin; }
  double GetTopMargin() const override;
  void SetTopMargin(double margin) override;
  double GetPrinterMinLeftMargin() const override { return printerMinLeftMargin_; }
  // The argument only chooses: 0 clears the margin, anything else takes the printer's.
  void SetPrinterMinLeftMargin(double margin) override;
  double GetPrinterMinTopMargin() override { return printerMinTopMargin_; }
  // The argument only chooses: 0 clears the margin, anything else takes the printer's.
  void SetPrinterMinTopMargin(double margin) override;
  bool IsPortaitOrientation() const override;
  void SetScalingFactor(double factor) override;
  double GetScalingFactor() const override;
  unsigned long GetNumCopies() const override;
  void SetNumCopies(unsigned long copies) override;
  bool DoFacingPages() const override { return facingPages_; }
  void SetDoFacingPages(bool facing) override { facingPages_ = facing; }
  bool IsFetchPrinterMargins() const override { return fetchPrinterMargins_; }
  void SetIsFetchPrinterMargins(bool fetch) override { fetchPrinterMargins_ = fetch; }
  unsigned long GetFirstPage() const override;
  void SetFirstPage(unsigned long page) override;
  unsigned long GetLastPage() const override;
  void SetLastPage(unsigned long page) override;

private:
  CFTypeRef GetPrintInfoObjectForKey(CFStringRef key) const;
  void SetPrintInfoObjectForKey(CFTypeRef value, CFStringRef key);
  unsigned long GetCountForKey(CFStringRef key) const;
  void SetCountForKey(unsigned long count, CFStringRef key);

  NSRef<NSPrintInfo *> printInfo_;
  double effectiveLeftMargin_ = 0;
  double effectiveRightMargin_ = 0;
  double printerMinLeftMargin_ = 0;
  double printerMinTopMargin_ = 0;
  bool facingPages_ = false;
  bool fetchPrinterMargins_ = false;
};
