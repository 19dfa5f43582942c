// Print settings kept in plain fields, for hosts that print without AppKit's print info. The
// printable area leaves out the effective side margins and the top and bottom margins, unscaled.
#pragma once

#include "views/printing/IPrintInfo.h"

#include <cstdint>

// A plain store of print settings: each setter overwrites one value, or the two of the paper size,
// without checking it or adjusting the others. Two answers are derived when asked for, the
// printable area and the orientation, so they follow the latest paper size and margins. No order
// of calls is needed.
class XPrintInfoGeneric : public IPrintInfo {
public:
  explicit XPrintInfoGeneric(const Zenth::CoordSize &paperSize);

  Zenth::CoordSize GetPaperSize() const override;
  void SetPaperSize(const Zenth::CoordSize &size) override;
  Zenth::CoordSize GetPrintableAreaSize() const override;
  double GetBottomMargin() const override { return bottomMargin_; }
  void SetBottomMargin(double margin) override { bottomMargin_ = margin; }
  double GetLeftMargin() const override { return leftMargin_; }
  // Leaves the printable area as it was, because that is computed from the effective margins; a
  // caller wanting both to move must set both.
  void SetLeftMargin(double margin) override { leftMargin_ = margin; }
  double GetEffectiveLeftMargin() const override { return effectiveLeftMargin_; }
  void SetEffectiveLeftMargin(double margin) override { effectiveLeftMargin_ = margin; }
  double GetRightMargin() const override { return rightMargin_; }
  void SetRightMargin(double margin) override { rightMargin_ = margin; }
  double GetEffectiveRightMargin() const override { return effectiveRightMargin_; }
  void SetEffectiveRightMargin(double margin) override { effectiveRightMargin_ = margin; }
  double GetTopMargin() const override { return topMargin_; }
  void SetTopMargin(double margin) override { topMargin_ = margin; }
  double GetPrinterMinLeftMargin() const override { return printerMinLeftMargin_; }
  // Keeps the value given, whereas XPrintInfoCocoa treats the argument as a choice between zero
  // and the printer's own margin.
  void SetPrinterMinLeftMargin(double margin) override { printerMinLeftMargin_ = margin; }
  double GetPrinterMinTopMargin() override { return printerMinTopMargin_; }
  void SetPrinterMinTopMargin(double margin) override { printerMinTopMargin_ = margin; }
  // Portrait when the paper is at least as high as it is wide.
  bool IsPortaitOrientation() const override { return paperHeight_ >= paperWidth_; }
  // Kept for whoever reads it back; the printable area here does not change with it.
  void SetScalingFactor(double factor) override { scalingFactor_ = factor; }
  double GetScalingFactor() const override { return scalingFactor_; }
  unsigned long GetNumCopies() const override { return numberOfCopies_; }
  void SetNumCopies(unsigned long copies) override { numberOfCopies_ = copies; }
  bool DoFacingPages() const override { return facingPages_; }
  // Only the flag changes: left and right margins are not swapped for facing pages here.
  void SetDoFacingPages(bool facing) override { facingPages_ = facing; }
  bool IsFetchPrinterMargins() const override { return fetchPrinterMargins_; }
  // Setting this fetches nothing; the minimum margins stay as last set.
  void SetIsFetchPrinterMargins(bool fetch) override { fetchPrinterMargins_ = fetch; }
  unsigned long GetFirstPage() const override { return firstPage_; }
  void SetFirstPage(unsigned long page) override { firstPage_ = page; }
  unsigned long GetLastPage() const override { return lastPage_; }
  void SetLastPage(unsigned long page) override { lastPage_ = page; }

private:
  // These two have no default value and rely on the constructor to fill them.
  double paperWidth_;
  double paperHeight_;
  double bottomMargin_ = 0;
  double leftMargin_ = 0;
  double effectiveLeftMargin_ = 0;
  double rightMargin_ = 0;
  double effectiveRightMargin_ = 0;
  double topMargin_ = 0;
  double printerMinLeftMargin_ = 0;
  double printerMinTopMargin_ = 0;
  double scalingFactor_ = 1.0;
  std::uint64_t numberOfCopies_ = 1;
  // Both ends of the range start at 0, and this class gives that value no special meaning.
  std::uint64_t firstPage_ = 0;
  std::uint64_t lastPage_ = 0;
  bool facingPages_ = false;
  bool fetchPrinterMargins_ = false;
};
