// The settings of one print as the library sees them: paper, margins, scaling, copies, page range,
// facing pages and the printer's minimum margins. Lengths are in points.
#pragma once

#include "host/support/CoordPoint.h"

class IPrintInfo {
public:
  virtual ~IPrintInfo() = default;

  virtual Zenth::CoordSize GetPaperSize() const = 0;
  virtual void SetPaperSize(const Zenth::CoordSize &size) = 0;
  // The part of the page that content may use.
  virtual Zenth::CoordSize GetPrintableAreaSize() const = 0;
  virtual double GetBottomMargin() const = 0;
  virtual void SetBottomMargin(double margin) = 0;
  virtual double GetLeftMargin() const = 0;
  virtual void SetLeftMargin(double margin) = 0;
  virtual double GetEffectiveLeftMargin() const = 0;
  virtual void SetEffectiveLeftMargin(double margin) = 0;
  virtual double GetRightMargin() const = 0;
  virtual void SetRightMargin(double margin) = 0;
  virtual double GetEffectiveRightMargin() const = 0;
  virtual void SetEffectiveRightMargin(double margin) = 0;
  virtual double GetTopMargin() const = 0;
  virtual void SetTopMargin(double margin) = 0;
  virtual double GetPrinterMinLeftMargin() const = 0;
  virtual void SetPrinterMinLeftMargin(double margin) = 0;
  virtual double GetPrinterMinTopMargin() = 0;
  virtual void SetPrinterMinTopMargin(double margin) = 0;
  virtual bool IsPortaitOrientation() const = 0;
  virtual void SetScalingFactor(double factor) = 0;
  // 1 is 100 %.
  virtual double GetScalingFactor() const = 0;
  virtual unsigned long GetNumCopies() const = 0;
  virtual void SetNumCopies(unsigned long copies) = 0;
  virtual bool DoFacingPages() const = 0;
  virtual void SetDoFacingPages(bool facing) = 0;
  // Whether the printer's margins are used as they are, so that pages are not moved by margins.
  virtual bool IsFetchPrinterMargins() const = 0;
  virtual void SetIsFetchPrinterMargins(bool fetch) = 0;
  virtual unsigned long GetFirstPage() const = 0;
  virtual void SetFirstPage(unsigned long page) = 0;
  virtual unsigned long GetLastPage() const = 0;
  virtual void SetLastPage(unsigned long page) = 0;
};
